/*
 * Keeps the project open in the editor bound to its file: the document in TemplateModel, the last
 * written project file and its path, a dirty flag and an edit counter. Document edits raise the
 * counter and mark the project dirty. Saves, autosaves, duplication and renames take a snapshot,
 * write it through ProjectService, and adopt the result only if the editor still shows that
 * document at that path. Operations that replace the document first ask about unsaved changes,
 * answer through a one-shot Answer future, and report failures as toasts. Closing is handed to the
 * Fermeture handler with this model's dirty flag and question.
 */
#include "projects/open/ProjectModel.h"

#include "config/ServiceError.h"
#include "core/Timeouts.h"
#include "database/Settings.h"
#include "document/ProjectFileReader.h"
#include "document/ProjectStatuses.h"
#include "editor/state/TemplateModel.h"
#include "telemetry/Telemetry.h"
#include "projects/ProjectService.h"
#include "core/Futures.h"
#include "projects/open/AutoSavePeriod.h"
#include "projects/open/WindowTitle.h"
#include "platform/WriteFailureTexts.h"

#include <QDebug>
#include <QPromise>

#include <memory>
#include <stdexcept>

namespace vellumo {

namespace {

const QString AUTOSAVE_TAG = QStringLiteral("[Vellumo:AutoSave] ");
const QString PROJECT_TAG = QStringLiteral("[Vellumo:Projet] ");

// One caller's answer to an operation, settled once from its continuations.
template <class T>
class Answer
{
public:
    // Copies share one started promise, so every continuation that captures an Answer settles the
    // same future; each path must resolve or fail it once.
    Answer()
        : m_promise(std::make_shared<QPromise<T>>())
    {
        m_promise->start();
    }

    QFuture<T> future() const { return m_promise->future(); }

    template <class... V>
    void resolve(V&&... value) const
    {
        // For a void future resolve() takes no value; otherwise its one value is added before
        // finishing.
        if constexpr (sizeof...(V) > 0)
            m_promise->addResult(std::forward<V>(value)...);
        m_promise->finish();
    }
    void fail(std::exception_ptr error) const
    {
        m_promise->setException(error);
        m_promise->finish();
    }
    // A failure callback ready to pass as the error branch of whenSettled. It keeps only the
    // promise.
    auto failer() const
    {
        return [promise = m_promise](std::exception_ptr error) {
            promise->setException(error);
            promise->finish();
        };
    }

private:
    std::shared_ptr<QPromise<T>> m_promise;
};

// Turns a synchronous action into a settled future: a throw becomes a failed future, and an empty
// action counts as done.
QFuture<void> readyOrFailed(const std::function<void()>& action)
{
    Answer<void> answer;
    try {
        if (action)
            action();
        answer.resolve();
    } catch (...) {
        answer.fail(std::current_exception());
    }
    return answer.future();
}

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// The toasts of a failed save: each kind of save has a general one and one
// per cause the user can act on (another disk, room made, another folder).
constexpr WriteFailureTexts MANUAL_SAVE_FAILURE {
    "savePrompt.echec", "savePrompt.echecDisquePlein", "savePrompt.echecLectureSeule", "savePrompt.echecAccesRefuse"};
constexpr WriteFailureTexts AUTOSAVE_FAILURE {
    "autoSave.echec", "autoSave.echecDisquePlein", "autoSave.echecLectureSeule", "autoSave.echecAccesRefuse"};
// And those of a copy exported where the user chose.
constexpr WriteFailureTexts EXPORT_FAILURE {
    "export.echec", "export.echecDisquePlein", "export.echecLectureSeule", "export.echecAccesRefuse"};

// A missing id reads as the empty default.
QString idOf(const ProjectFile& file)
{
    return qs(jsonStringOr(file.metadata, "id", ""));
}

QString nameOf(const ProjectFile& file)
{
    return qs(jsonStringOr(file.metadata, "name", ""));
}

// A shallow merge: each top-level key of partial replaces metadata's, nested objects included. A
// partial that is not an object changes nothing.
void mergeInto(Json& metadata, const Json& partial)
{
    if (!partial.is_object())
        return;
    if (!metadata.is_object())
        metadata = Json::object();
    for (const auto& [key, value] : partial.items())
        jsonSet(metadata, key, value);
}

} // namespace

ProjectModel::ProjectModel(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_service(dependencies.service)
    , m_document(dependencies.document)
    , m_settings(dependencies.settings)
    , m_ui(dependencies.ui)
    , m_stamps(std::move(dependencies.stamps))
    , m_thumbnails(std::move(dependencies.renderThumbnail), std::move(dependencies.saveThumbnail), this)
{
    // Every document edit goes through markDirty, and library changes to the bound project go
    // through followChange.
    connect(&m_document, &TemplateModel::documentEdited, this, &ProjectModel::markDirty);
    connect(&m_service, &ProjectService::projectChanged, this, &ProjectModel::followChange);
    connect(&m_autoSave, &QTimer::timeout, this, &ProjectModel::autoSaveTick);
    // Changing either autosave setting rereads both settings and restarts the timer.
    m_settings.onSettingsChanged({QString::fromLatin1(AUTO_SAVE_KEY), QString::fromLatin1(AUTO_SAVE_INTERVAL_KEY)},
        this, [this] { rearmAutoSave(); });
    // Seeds the last title so changed() emits windowTitleChanged only when the text really
    // differs.
    m_lastTitle = windowTitle();
    rearmAutoSave();
}

ProjectModel::~ProjectModel() = default;

// ---- state --------------------------------------------------------------------

ContentType ProjectModel::contentType() const
{
    return m_document.currentTemplate().contentType;
}

void ProjectModel::setOpenPublishOnLoad(bool open)
{
    if (m_openPublishOnLoad == open)
        return;
    m_openPublishOnLoad = open;
    emit openPublishOnLoadChanged(open);
}

QString ProjectModel::windowTitle() const
{
    // An unbound document is titled with the default name; titreFenetre also receives the dirty
    // flag.
    return titreFenetre(m_dirty, m_currentProject ? nameOf(*m_currentProject) : defaultName());
}

QString ProjectModel::defaultName() const
{
    return m_ui.texte(QStringLiteral("newProject.defaultName"));
}

QString ProjectModel::currentId() const
{
    return m_currentProject ? idOf(*m_currentProject) : QString();
}

void ProjectModel::setDirty(bool dirty)
{
    m_dirty = dirty;
}

// stateChanged goes out on every call. The title signal goes out only on a new text, so a second
// edit on a project that is already dirty emits no title.
void ProjectModel::changed()
{
    emit stateChanged();
    const QString title = windowTitle();
    if (title != m_lastTitle) {
        m_lastTitle = title;
        emit windowTitleChanged(title);
    }
}

// ---- binding ------------------------------------------------------------------

QFuture<bool> ProjectModel::askUnsaved()
{
    // A clean project answers true at once, without a dialog.
    if (!m_dirty)
        return readyFuture(true);
    return m_ui.confirmerAbandon();
}

// Binding clears the dirty flag but not m_edits. adoptWritten compares edit counts taken at
// snapshot time, not absolute values.
void ProjectModel::bind(const ProjectFile& file, const QString& path)
{
    m_document.replaceTemplate(projectFileToTemplate(file));
    m_currentProject = file;
    m_currentFilePath = path;
    setDirty(false);
    changed();
}

void ProjectModel::unbind(Template document)
{
    m_document.replaceTemplate(std::move(document));
    m_currentProject.reset();
    m_currentFilePath.reset();
    setDirty(false);
    changed();
}

// The name override goes only into the file's metadata, not into snap.document. The edit count and
// document number are taken now so the write's continuation can tell whether later edits or
// another document arrived.
ProjectModel::Snapshot ProjectModel::snapshot(const std::optional<QString>& name) const
{
    Snapshot snap;
    snap.document = m_document.currentTemplate();
    Json metadata = buildMetadata(snap.document, m_currentProject, m_stamps);
    if (name)
        jsonSet(metadata, "name", name->toStdString());
    snap.file = templateToProjectFile(snap.document, metadata, m_stamps);
    snap.edits = m_edits;
    snap.documentNumber = m_document.lireNumeroDocument();
    return snap;
}

bool ProjectModel::stillShowing(const Snapshot& snap) const
{
    // A different number means the editor now shows another document, and the file just written is
    // not adopted.
    return m_document.lireNumeroDocument() == snap.documentNumber;
}

void ProjectModel::adoptWritten(const Snapshot& snap, const QString& path)
{
    m_currentProject = snap.file;
    m_currentFilePath = path;
    // Snapshot taken at m_edits 7 with two edits during the write brings it to 9: the project
    // stays dirty, and the next save or tick writes those edits.
    if (m_edits == snap.edits) {
        setDirty(false);
    } else if (readProjectStatus(m_currentProject->metadata) == ProjectStatus::Published) {
        // Edits made while the file was written still make a published
        // project one to republish.
        jsonSet(m_currentProject->metadata, "status", "to_republish");
    }
    changed();
}

void ProjectModel::thumbnailFor(const Snapshot& snap)
{
    m_thumbnails.refresh(idOf(snap.file), snap.document);
}

// ---- writes -------------------------------------------------------------------

void ProjectModel::withdrawSaveFailures()
{
    // A failure still on screen after the project was saved would say the
    // opposite of what happened.
    for (const WriteFailureTexts& toasts : {MANUAL_SAVE_FAILURE, AUTOSAVE_FAILURE}) {
        // Eight keys in all, each withdrawn only if the shared toast still shows it.
        for (const char* key : {toasts.general, toasts.diskFull, toasts.readOnly, toasts.accessDenied})
            m_ui.retirerToast(QString::fromLatin1(key));
    }
}

QFuture<void> ProjectModel::writeTo(const Snapshot& snap, const QString& path, Origine origine)
{
    Answer<void> answer;
    // m_pendingWrites counts writes in flight; autoSaveTick skips while it is above zero.
    ++m_pendingWrites;
    whenSettled(
        m_service.sauvegarderProjet(snap.file, path), this,
        [this, snap, path, origine, answer] {
            --m_pendingWrites;
            // Adopted only if the editor still shows that document at that path. The thumbnail,
            // telemetry and toast withdrawal happen either way, since the file was written.
            if (stillShowing(snap) && m_currentFilePath == path)
                adoptWritten(snap, path);
            thumbnailFor(snap);
            trackProjectSaved(idOf(snap.file), qs(std::string(toString(snap.document.contentType))));
            withdrawSaveFailures();
            if (origine == Origine::Auto)
                qInfo().noquote() << AUTOSAVE_TAG + QStringLiteral("Sauvegarde automatique effectuée");
            answer.resolve();
        },
        [this, origine, answer](std::exception_ptr error) {
            --m_pendingWrites;
            // Autosave and manual failures differ in log level, telemetry code and toast family;
            // both fail the answer.
            if (origine == Origine::Auto) {
                qCritical().noquote() << AUTOSAVE_TAG + QStringLiteral("Erreur de sauvegarde automatique :")
                                      << errorMessage(error);
                trackErrorHandled(QStringLiteral("save"), QStringLiteral("E_AUTOSAVE"));
                m_ui.afficherToast(writeFailureText(AUTOSAVE_FAILURE, error));
            } else {
                qWarning().noquote() << PROJECT_TAG + QStringLiteral("Enregistrement échoué :") << errorMessage(error);
                trackErrorHandled(QStringLiteral("save"), QStringLiteral("E_WRITE"));
                m_ui.afficherToast(writeFailureText(MANUAL_SAVE_FAILURE, error));
            }
            answer.fail(error);
        });
    return answer.future();
}

QFuture<QString> ProjectModel::registerInLibrary(const Snapshot& snap)
{
    Answer<QString> answer;
    // Set before the write, so saveProject declines a second first save while this one runs.
    m_firstSavePending = true;
    ++m_pendingWrites;
    whenSettled(
        m_service.enregistrerDansLaBibliotheque(snap.file), this,
        [this, snap, answer](const QString& path) {
            --m_pendingWrites;
            m_firstSavePending = false;
            // Adopted only if still unbound; a path gained in between, for example by opening
            // another project, stays.
            if (stillShowing(snap) && !m_currentFilePath)
                adoptWritten(snap, path);
            thumbnailFor(snap);
            trackProjectSaved(idOf(snap.file), qs(std::string(toString(snap.document.contentType))));
            withdrawSaveFailures();
            // Resolves with the library path the service chose.
            answer.resolve(path);
        },
        [this, answer](std::exception_ptr error) {
            --m_pendingWrites;
            m_firstSavePending = false;
            qWarning().noquote() << PROJECT_TAG + QStringLiteral("Enregistrement échoué :") << errorMessage(error);
            m_ui.afficherToast(writeFailureText(MANUAL_SAVE_FAILURE, error));
            answer.fail(error);
        });
    return answer.future();
}

QFuture<bool> ProjectModel::saveProject()
{
    // A bound project is written in place, and true means the write succeeded.
    if (m_currentFilePath) {
        Answer<bool> answer;
        whenSettled(
            writeTo(snapshot(), *m_currentFilePath, Origine::Manuelle), this, [answer] { answer.resolve(true); },
            answer.failer());
        return answer.future();
    }
    // A second request while the first write runs would register a second
    // file: the edits it would carry stay marked for the next save.
    if (m_firstSavePending)
        return readyFuture(true);
    const QString proposed = m_currentProject ? nameOf(*m_currentProject) : qs(m_document.currentTemplate().name);
    // The unbound case answers true at once. The prompt and registration continue afterwards, and
    // their failures show as toasts, not through this future.
    whenSettled(
        m_ui.demanderNomSauvegarde(proposed), this,
        [this](const std::optional<QString>& name) {
            // A cancelled or blank name drops the save, and so does a path gained while the prompt
            // was open.
            if (!name || name->trimmed().isEmpty() || m_currentFilePath)
                return;
            registerInLibrary(snapshot(name->trimmed()));
        },
        [](std::exception_ptr) {});
    return readyFuture(true);
}

void ProjectModel::autoSaveTick()
{
    // Clean or unbound projects are never autosaved; a new project waits for its first manual
    // save.
    if (!m_dirty || !m_currentFilePath)
        return;
    // The running write's snapshot may miss the latest edits, but they keep
    // the project modified: the next tick takes them.
    if (m_pendingWrites > 0)
        return;
    writeTo(snapshot(), *m_currentFilePath, Origine::Auto);
}

void ProjectModel::rearmAutoSave()
{
    // Stopped at once, so no tick uses the old period while the settings are reread.
    m_autoSave.stop();
    // Each rearm takes a number. An older rearm whose reads answer late still resolves its future
    // but starts no timer: number 3 settling after 4 leaves 4's period.
    const std::uint64_t number = ++m_armNumber;
    Answer<void> armed;
    // autoSaveArmed callers wait on this rearm's reads, whatever they find.
    m_armed = SharedFuture<void>(armed.future());
    const auto apply = [this, number, armed](std::optional<QString> active, std::optional<QString> interval) {
        if (number == m_armNumber && autoSaveActif(active))
            m_autoSave.start(periodeAutoSaveMs(interval));
        armed.resolve();
    };
    // A setting that cannot be read counts as absent.
    whenSettled(
        m_settings.getSetting(QString::fromLatin1(AUTO_SAVE_KEY)), this,
        [this, apply](std::optional<QString> active) {
            // The interval is read only after auto_save has answered, one read after the other.
            whenSettled(
                m_settings.getSetting(QString::fromLatin1(AUTO_SAVE_INTERVAL_KEY)), this,
                [apply, active](std::optional<QString> interval) { apply(active, interval); },
                [apply, active](std::exception_ptr) { apply(active, std::nullopt); });
        },
        [apply](std::exception_ptr) { apply(std::nullopt, std::nullopt); });
}

QFuture<void> ProjectModel::autoSaveArmed() const
{
    return m_armed.future();
}

// ---- operations ---------------------------------------------------------------

QFuture<bool> ProjectModel::newProject(const BlankDocumentOptions& options)
{
    Answer<bool> answer;
    whenSettled(
        askUnsaved(), this,
        [this, options, answer](bool go) {
            // Declined: the document is left untouched and the answer is false.
            if (!go)
                return answer.resolve(false);
            Template document = nouveauDocument(options, defaultName().toStdString(), m_stamps);
            // The format is computed before unbind moves the document away.
            const QString format = formatDuCanevas(document.canvas);
            unbind(std::move(document));
            trackProjectCreated(qs(std::string(toString(options.contentType))), format, std::nullopt);
            answer.resolve(true);
        },
        answer.failer());
    return answer.future();
}

QFuture<bool> ProjectModel::newProjectFromTemplate(const ProjectFile& file, const NewFromTemplateOptions& options)
{
    Answer<bool> answer;
    whenSettled(
        askUnsaved(), this,
        [this, file, options, answer](bool go) {
            if (!go)
                return answer.resolve(false);
            // Only what projectFileToTemplate carries reaches the editor. The project is unbound,
            // so its first save builds fresh metadata from the document.
            const ProjectFile copy = copieDepuisModele(file, options, defaultName().toStdString(), m_stamps);
            Template document = projectFileToTemplate(copy);
            const QString contentType = qs(std::string(toString(document.contentType)));
            const QString format = formatDuCanevas(document.canvas);
            unbind(std::move(document));
            // idOf(file) is the source template's id, not the copy's.
            trackProjectCreated(contentType, format, idOf(file));
            answer.resolve(true);
        },
        answer.failer());
    return answer.future();
}

QFuture<bool> ProjectModel::exportCurrentProject()
{
    Answer<bool> answer;
    // Exports a snapshot of what is shown, unsaved edits included, without touching the bound file
    // or the dirty flag.
    whenSettled(
        m_service.exporterCopie(snapshot().file), this,
        [this, answer](const std::optional<QString>& path) {
            // No path answers false with no toast.
            if (!path)
                return answer.resolve(false);
            m_ui.afficherToast(QStringLiteral("export.success"), {{QStringLiteral("path"), *path}});
            answer.resolve(true);
        },
        [this, answer](std::exception_ptr error) {
            m_ui.afficherToast(writeFailureText(EXPORT_FAILURE, error));
            answer.fail(error);
        });
    return answer.future();
}

QFuture<void> ProjectModel::exportProjectByPath(const QString& path)
{
    Answer<void> answer;
    whenSettled(
        m_service.chargerProjet(path), this,
        [this, answer](const ProjectFile& file) {
            // Exported as loaded from disk, independent of what the editor shows.
            whenSettled(
                m_service.exporterCopie(file), this,
                [this, answer](const std::optional<QString>& written) {
                    if (written)
                        m_ui.afficherToast(QStringLiteral("export.success"), {{QStringLiteral("path"), *written}});
                    // When no path came back, this resolves with no toast.
                    answer.resolve();
                },
                [this, answer](std::exception_ptr error) {
                    m_ui.afficherToast(writeFailureText(EXPORT_FAILURE, error));
                    answer.fail(error);
                });
        },
        [this, answer](std::exception_ptr error) {
            // A load failure uses the export toasts too.
            m_ui.afficherToast(writeFailureText(EXPORT_FAILURE, error));
            answer.fail(error);
        });
    return answer.future();
}

QFuture<bool> ProjectModel::openProject()
{
    Answer<bool> answer;
    whenSettled(
        askUnsaved(), this,
        [this, answer](bool go) {
            if (!go)
                return answer.resolve(false);
            whenSettled(
                m_service.ouvrirProjetParDialogue(), this,
                [this, answer](const std::optional<ProjetEtChemin>& opened) {
                    // No project chosen answers false and leaves the editor as it was.
                    if (!opened)
                        return answer.resolve(false);
                    bind(opened->project, opened->filePath);
                    answer.resolve(true);
                },
                answer.failer());
        },
        answer.failer());
    return answer.future();
}

QFuture<void> ProjectModel::openProjectFromPath(const QString& path)
{
    Answer<void> answer;
    whenSettled(
        askUnsaved(), this,
        [this, path, answer](bool go) {
            if (!go)
                return answer.resolve();
            whenSettled(
                m_service.chargerProjet(path), this,
                [this, path, answer](const ProjectFile& file) {
                    // Bound under the path that was asked for, with the dirty flag cleared.
                    bind(file, path);
                    answer.resolve();
                },
                answer.failer());
        },
        answer.failer());
    return answer.future();
}

QFuture<void> ProjectModel::importProject()
{
    Answer<void> answer;
    // Built as three steps declared in reverse order: imported binds and navigates, collision asks
    // what to do with an id already in the library, and picked looks the id up.
    const auto imported = [this, answer](const ProjetEtChemin& done) {
        bind(done.project, done.filePath);
        emit navigateToEditor();
        m_ui.afficherToast(QStringLiteral("import.success"));
        answer.resolve();
    };
    const auto collision = [this, answer, imported](const ProjectFile& picked, const QString& existing) {
        whenSettled(
            m_ui.demanderCollision(), this,
            [this, answer, imported, picked, existing](OpenProjectUi::ChoixCollision choice) {
                switch (choice) {
                case OpenProjectUi::ChoixCollision::ImporterCommeCopie:
                    // The copy choice imports again with OptionsImport{true}, and success goes
                    // through the same imported step.
                    whenSettled(m_service.importerProjet(picked, OptionsImport{true}), this, imported, answer.failer());
                    return;
                case OpenProjectUi::ChoixCollision::OuvrirExistant:
                    whenSettled(
                        m_service.chargerProjet(existing), this,
                        [this, answer, existing](const ProjectFile& file) {
                            // The existing project is opened with no success toast.
                            bind(file, existing);
                            emit navigateToEditor();
                            answer.resolve();
                        },
                        answer.failer());
                    return;
                case OpenProjectUi::ChoixCollision::Annuler:
                    answer.resolve();
                    return;
                }
            },
            answer.failer());
    };
    const auto picked = [this, answer, imported, collision](const std::optional<ProjetEtChemin>& chosen) {
        if (!chosen)
            return answer.resolve();
        const ProjectFile file = chosen->project;
        whenSettled(
            m_service.trouverProjet(idOf(file)), this,
            [this, answer, imported, collision, file](const std::optional<QString>& existing) {
                // An id already in the library goes to the collision question; otherwise it is a
                // plain import.
                if (existing)
                    return collision(file, *existing);
                whenSettled(m_service.importerProjet(file), this, imported, answer.failer());
            },
            answer.failer());
    };
    whenSettled(
        askUnsaved(), this,
        [this, answer, picked](bool go) {
            if (!go)
                return answer.resolve();
            whenSettled(m_service.ouvrirProjetParDialogue(), this, picked, [this, answer](std::exception_ptr error) {
                // A file this program cannot take is the user's to know
                // about, not a failure of the operation.
                try {
                    std::rethrow_exception(error);
                } catch (const FormatTropRecentErreur& e) {
                    m_ui.afficherToast(QStringLiteral("import.formatTropRecent"),
                        {{QStringLiteral("version"), qs(e.version())}});
                } catch (...) {
                    m_ui.afficherToast(QStringLiteral("import.invalid"));
                }
                // Resolved rather than failed, so callers see the import as ended after the toast.
                answer.resolve();
            });
        },
        answer.failer());
    return answer.future();
}

QFuture<void> ProjectModel::closeProject()
{
    Answer<void> answer;
    whenSettled(
        askUnsaved(), this,
        [this, answer](bool go) {
            if (go) {
                // Replaced by a blank 1200 by 1800 document under the default name, unbound and
                // clean.
                unbind(nouveauDocument({}, defaultName().toStdString(), m_stamps));
                emit navigateToHome();
            }
            answer.resolve();
        },
        answer.failer());
    return answer.future();
}

QFuture<void> ProjectModel::duplicateProject()
{
    Answer<void> answer;
    const QString sourceName = m_currentProject ? nameOf(*m_currentProject) : qs(m_document.currentTemplate().name);
    // The proposed name is the translated duplicatePrompt.defaultName with the source name passed
    // as its name parameter.
    const QString proposed = m_ui.texte(QStringLiteral("duplicatePrompt.defaultName"), {{QStringLiteral("name"), sourceName}});
    whenSettled(
        m_ui.demanderNomCopie(proposed), this,
        [this, answer](const std::optional<QString>& chosen) {
            if (!chosen || chosen->trimmed().isEmpty())
                return answer.resolve();
            const QString name = chosen->trimmed();
            // Taken after the prompt, so edits made while it was open go into both the source
            // write and the copy.
            const Snapshot snap = snapshot();
            const auto copy = [this, answer, snap, name] {
                whenSettled(
                    m_service.copierDansLaBibliotheque(snap.file, name), this,
                    [this, answer](const ProjetEtChemin& done) {
                        // The editor moves to the copy. After bind the current template is the
                        // copy's, and it feeds the thumbnail.
                        bind(done.project, done.filePath);
                        Snapshot written;
                        written.file = done.project;
                        written.document = m_document.currentTemplate();
                        thumbnailFor(written);
                        answer.resolve();
                    },
                    answer.failer());
            };
            // A clean source is copied at once, with no write first.
            if (!m_dirty)
                return copy();
            // The source keeps the edits made so far before the editor
            // moves to the copy.
            if (m_currentFilePath)
                whenSettled(writeTo(snap, *m_currentFilePath, Origine::Manuelle), this, copy, answer.failer());
            else
                whenSettled(registerInLibrary(snap), this, [copy](const QString&) { copy(); }, answer.failer());
        },
        answer.failer());
    return answer.future();
}

void ProjectModel::markDirty()
{
    // The counter rises on every edit, even when the project is already dirty, so adoptWritten can
    // see edits made during a write.
    ++m_edits;
    // A published project becomes to_republish at its first edit, in memory until the next write.
    if (m_currentProject && readProjectStatus(m_currentProject->metadata) == ProjectStatus::Published)
        jsonSet(m_currentProject->metadata, "status", "to_republish");
    setDirty(true);
    changed();
}

void ProjectModel::updateProjectMetadata(const Json& partial)
{
    // A no-op when unbound; the merged fields reach disk only with the next write.
    if (!m_currentProject)
        return;
    mergeInto(m_currentProject->metadata, partial);
    changed();
}

QFuture<void> ProjectModel::renameCurrentProject(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || !m_currentProject)
        return readyFuture();
    // The name changes in memory first, so the title updates even if the project has no file yet.
    jsonSet(m_currentProject->metadata, "name", trimmed.toStdString());
    changed();
    if (!m_currentFilePath)
        return readyFuture();
    Answer<void> answer;
    const QString id = currentId();
    whenSettled(
        m_service.renommerProjet(id, *m_currentFilePath, trimmed), this,
        [this, id, answer](const QString& path) {
            // The id is captured before the call. If another project is bound when the rename
            // answers, its path is left alone.
            if (currentId() == id && m_currentFilePath) {
                m_currentFilePath = path;
                changed();
            }
            answer.resolve();
        },
        answer.failer());
    return answer.future();
}

void ProjectModel::followChange(const QString& id, const ProjectChange& change)
{
    if (!m_currentProject || id != currentId())
        return;
    switch (change.what) {
    case ProjectChange::Kind::Tags:
    case ProjectChange::Kind::Status:
    case ProjectChange::Kind::Name:
        mergeInto(m_currentProject->metadata, change.metadata);
        // A new path is taken only while bound to a file; a project never saved keeps none.
        if (change.filePath && m_currentFilePath)
            m_currentFilePath = change.filePath;
        break;
    case ProjectChange::Kind::Path:
        if (change.filePath && m_currentFilePath)
            m_currentFilePath = change.filePath;
        break;
    case ProjectChange::Kind::Trashed:
    case ProjectChange::Kind::Deleted:
        // Writing it back would bring the file out of the trash, or back
        // from deletion: the document stays, unbound and unsaved.
        m_currentProject.reset();
        m_currentFilePath.reset();
        // The counter rises with the dirty flag, so a write still in flight that gets adopted does
        // not mark the document clean.
        ++m_edits;
        setDirty(true);
        break;
    case ProjectChange::Kind::Restored:
        // Restored changes nothing and emits nothing.
        return;
    }
    changed();
}

// ---- closing ------------------------------------------------------------------

GestionnaireFermeture ProjectModel::gestionnaireFermeture(OptionsFermeture options)
{
    // The dirty flag is read at each request, and the question is this model's unsaved-changes
    // dialog. The model is the context, so the sequence stops if the model goes.
    options.estModifie = [this] { return m_dirty; };
    options.confirmer = [this] { return m_ui.confirmerAbandon(); };
    options.contexte = this;
    return creerGestionnaireFermeture(std::move(options));
}

std::function<void()> ProjectModel::gestionnaireFermeture(ActionsFenetre actions)
{
    OptionsFermeture options;
    // The window actions are synchronous: each is wrapped as a settled future, and a throw becomes
    // a failure.
    options.retenir = [retenir = actions.retenir] { return readyOrFailed(retenir); };
    options.terminerSession = actions.terminerSession;
    options.detruire = [detruire = actions.detruire] {
        return readyOrFailed([detruire] {
            // A destroy action that answers false counts as a failure and leads to the forced
            // quit.
            if (detruire && !detruire())
                throw std::runtime_error("la fenêtre n'a pas été fermée");
        });
    };
    options.quitterDeForce = [quitter = actions.quitterDeForce] { return readyOrFailed(quitter); };
    options.delaiTelemetrieMs = actions.delaiTelemetrieMs;
    options.delaiDestructionMs = actions.delaiDestructionMs;
    GestionnaireFermeture handler = gestionnaireFermeture(std::move(options));
    // The returned function drops the future; callers only trigger the handling.
    return [handler] { handler(); };
}

} // namespace vellumo

#include "moc_ProjectModel.cpp"
