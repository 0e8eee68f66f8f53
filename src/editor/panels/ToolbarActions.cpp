/*
 * Helpers behind the toolbar's actions: PNG and .vlmo exports, the fields a publication writes,
 * and adapting a document to another size or layout, alone or as a series. The exports chain
 * futures (render, then save, then telemetry), and each failure is logged, counted under a code
 * and, for PNG, shown to the user through the sink. Group adaptation keeps its state in one shared
 * GroupRun that every callback holds, and works through the choices one at a time: adapt, save to
 * the library, make a thumbnail, then move on to the next. Its future gets one result once the
 * chain stops.
 */
#include "editor/panels/ToolbarActions.h"

#include "core/Timeouts.h"
#include "document/EvenementEnvoye.h"
#include "document/LayerModel.h"
#include "editor/panels/ToolbarProject.h"
#include "kit/I18n.h"
#include "telemetry/Telemetry.h"
#include "newproject/TemplateRegistry.h"
#include "projects/ProjectNaming.h"
#include "core/Futures.h"
#include "projects/ProjectTags.h"

#include <QThreadPool>
#include <QPointer>
#include <QPromise>

#include <cstring>

namespace vellumo {

namespace {

// Separator between a series' base name and a member's label; seriesBase cuts at its first
// occurrence.
const QString DASH = QStringLiteral(" — ");

Tr exportFailure(const std::exception_ptr& error)
{
    // A font error's own message wins over the generic export message.
    return failureMessage(error, Tr(QStringLiteral("renderFonts.exportFailed")));
}

// A write that failed says why where the user can do something about it.
Tr writeFailure(const std::exception_ptr& error)
{
    return Tr(pngWriteFailureKey(error, "renderFonts.exportFailed"));
}

// An empty sink drops the message, so callers without a message channel still get logging and
// telemetry.
void show(const ShowMessage& sink, Tr message)
{
    if (sink)
        sink(std::move(message));
}

} // namespace

QString projectName(const std::optional<ProjectFile>& project)
{
    // Without a project the application name is shown; a project whose metadata lacks "name" gives
    // an empty string, not the fallback.
    return project ? QString::fromStdString(jsonStringOr(project->metadata, "name", "")) : QStringLiteral("Vellumo");
}

Tr failureMessage(const std::exception_ptr& error, Tr fallback)
{
    // Only font errors get a specific message with parameters; every other error yields the
    // caller's fallback unchanged.
    if (auto font = fontErrorOf(error))
        return Tr(font->messageKey(), font->messageParams());
    return fallback;
}

// Counts elements hidden by their own state or by a folder in the document's folder list, as
// isElementVisible decides.
int hiddenElementCount(const Template& document)
{
    int count = 0;
    for (const Element& e : document.elements)
        if (!isElementVisible(e, document.folderList()))
            ++count;
    return count;
}

int photoZoneCount(const Template& document)
{
    int count = 0;
    for (const Element& e : document.elements)
        if (e.is(ElementType::PhotoZone))
            ++count;
    return count;
}

// Stops at the first image carrying the "genereParIA" flag; an empty document answers false.
bool hasAiImage(const Template& document)
{
    for (const Element& e : document.elements)
        if (e.is(ElementType::Image) && e.isTrue("genereParIA"))
            return true;
    return false;
}

QString contentTypeName(const Template& document)
{
    return QString::fromLatin1(toString(document.contentType).data());
}

QString pngExportName(const std::optional<ProjectFile>& project)
{
    // Without a project the file name is fixed; otherwise nomExportPng builds it from the
    // project's name, which may be empty.
    if (!project)
        return QStringLiteral("template-export.png");
    return nomExportPng(QString::fromStdString(jsonStringOr(project->metadata, "name", "")));
}

QFuture<void> exportDocumentPng(const Template& document, const QString& fileName, const PngExportServices& services,
    QObject* context)
{
    // The promise is shared by every callback below, so it outlives this call until one of them
    // finishes it.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    // On every path below, success or failure, end() finishes the promise, so the returned future
    // always completes rather than staying pending.
    auto end = [promise] { promise->finish(); };
    // The code picks the message: "E_WRITE" asks pngWriteFailureKey for a write-specific key, any
    // other code goes through the font-aware export message.
    auto failed = [end, show = services.show](const char* code, std::exception_ptr error) {
        qWarning().noquote() << "Export failed:" << errorMessage(error);
        trackErrorHandled(QStringLiteral("export"), QString::fromLatin1(code), {QStringLiteral("png")});
        vellumo::show(show, std::strcmp(code, "E_WRITE") == 0 ? writeFailure(error) : exportFailure(error));
        end();
    };
    trackExportAttempt(QStringLiteral("png"));
    RenderOptions options;
    // Font handling for rendering follows the policy named "exportPng".
    options.polices = politiquePolices("exportPng");
    QFuture<QByteArray> rendered;
    try {
        // A missing renderer is turned into an exception so it takes the same "E_RENDER" path as a
        // renderer that throws.
        if (!services.render)
            throw RenderError("no renderer");
        rendered = services.render(document, options);
    } catch (...) {
        failed("E_RENDER", std::current_exception());
        // Nothing was rendered, so no save is attempted; the future is already finished by
        // failed().
        return done;
    }
    // Computed now, while the document is at hand, for the telemetry sent after a successful
    // write.
    const QString contentType = contentTypeName(document);
    whenSettled(
        rendered, context,
        [=, savePng = services.savePng](const QByteArray& png) {
            QFuture<bool> saved;
            try {
                // A missing file service or a throwing one is reported as "E_WRITE", like a save
                // that fails later.
                if (!savePng)
                    throw std::runtime_error("no file service");
                saved = savePng(png, fileName);
            } catch (...) {
                failed("E_WRITE", std::current_exception());
                return;
            }
            whenSettled(
                saved, context,
                [=](bool written) {
                    // A save that answers false (for example one the user called off) finishes
                    // quietly: no success telemetry and no error message.
                    if (written) {
                        trackExportDone(QStringLiteral("png"), contentType);
                        trackProjectComposition(document);
                    }
                    end();
                },
                [failed](std::exception_ptr e) { failed("E_WRITE", e); });
        },
        [failed](std::exception_ptr e) { failed("E_RENDER", e); });
    return done;
}

void exportProjectFile(ToolbarProject& project, const QString& contentType)
{
    // Unlike the PNG export, failures here are only logged and counted; no message reaches the
    // user.
    auto failed = [](std::exception_ptr error) {
        qWarning().noquote() << "Export .vlmo failed:" << errorMessage(error);
        trackErrorHandled(QStringLiteral("export"), QStringLiteral("E_EXPORT"), {QStringLiteral("vlmo")});
    };
    trackExportAttempt(QStringLiteral("vlmo"));
    QFuture<bool> written;
    try {
        // A synchronous throw and an asynchronous failure both go to the same handler.
        written = project.exportCurrentProject();
    } catch (...) {
        failed(std::current_exception());
        return;
    }
    whenSettled(
        written, &project,
        [contentType](bool done) {
            // A false answer means no copy was written, so neither success nor failure is tracked.
            if (done)
                trackExportDone(QStringLiteral("vlmo"), contentType);
        },
        failed);
}

PublicationFields publicationFields(const Json& projectMetadata, const Publication& publication, const QString& now)
{
    // Mask ids keyed by the mode's string form, e.g. one entry per mode used in this publication.
    Json maskIds = Json::object();
    for (const auto& [mode, id] : publication.maskIds)
        jsonSet(maskIds, toString(mode), id.toStdString());
    // The list of sent events as recorded in the given metadata, with this publication's event
    // added, stored in both objects below.
    const Json sent = toJson(ajouterEvenementsEnvoyes(
        projectMetadata, {EvenementEnvoye {publication.eventId.toStdString(), publication.eventName.toStdString()}}));

    PublicationFields fields;
    // The status record uses "publishedAt"; the metadata below uses "lastPublishedAt" and also
    // sets "status" to "published".
    fields.statut = Json::object();
    jsonSet(fields.statut, "lastPublishedEventId", publication.eventId.toStdString());
    jsonSet(fields.statut, "lastPublishedEventName", publication.eventName.toStdString());
    jsonSet(fields.statut, "publishedAt", now.toStdString());
    jsonSet(fields.statut, "lastPublishedMaskId", publication.maskId.toStdString());
    jsonSet(fields.statut, "lastPublishedMaskIds", maskIds);
    jsonSet(fields.statut, "evenementsEnvoyes", sent);

    fields.metadata = Json::object();
    jsonSet(fields.metadata, "lastPublishedEventId", publication.eventId.toStdString());
    jsonSet(fields.metadata, "lastPublishedEventName", publication.eventName.toStdString());
    jsonSet(fields.metadata, "lastPublishedMaskId", publication.maskId.toStdString());
    jsonSet(fields.metadata, "lastPublishedMaskIds", maskIds);
    jsonSet(fields.metadata, "status", "published");
    jsonSet(fields.metadata, "lastPublishedAt", now.toStdString());
    jsonSet(fields.metadata, "evenementsEnvoyes", sent);
    return fields;
}

void applyPublication(ToolbarProject& project, const QString& openedFor, const Json& openedMetadata,
    const Publication& publication, const EcrireStatut& ecrireStatut, const QString& now)
{
    // Built from the metadata as it was when the dialog opened, not from the project's current
    // state.
    const PublicationFields fields = publicationFields(openedMetadata, publication, now);
    // The status write is skipped when the project id is empty or no writer was given; the
    // metadata update below still happens.
    if (!openedFor.isEmpty() && ecrireStatut) {
        // Not awaited: the open project's metadata below is what the screen shows.
        try {
            QFuture<void> written = ecrireStatut(openedFor, ProjectStatus::Published, fields.statut);
            whenSettled(written, &project, [] {}, [](std::exception_ptr error) {
                qWarning().noquote() << "[Toolbar] Statut publié non enregistré :" << errorMessage(error);
            });
        } catch (...) {
            // A writer that throws at once is logged the same way as one whose future fails;
            // neither stops the metadata update.
            qWarning().noquote() << "[Toolbar] Statut publié non enregistré :" << errorMessage(std::current_exception());
        }
    }
    // Another project opened since the dialog did: its metadata is not this publication's.
    if (project.projectId() == openedFor)
        project.updateProjectMetadata(fields.metadata);
}

BackgroundResolver prepareResolver(const AdaptationServices& services, const Template& source)
{
    try {
        // No resolver service, or one that throws, yields an empty resolver; adaptation then goes
        // on without background resolution.
        if (services.fondResolver)
            return services.fondResolver(source);
    } catch (...) {
        qWarning().noquote() << "[Toolbar] préparation du fond" << errorMessage(std::current_exception());
    }
    return {};
}

QFuture<Template> adaptDocument(const Template& source, const AdaptationChoice& choice,
    const AdaptationServices& services, const BackgroundResolver& resolver)
{
    if (!choice.isLayout()) {
        // A screen choice is adapted to its own width and height, with the prepared background
        // resolver and the chosen content type.
        AdaptOptions options(choice.width, choice.height);
        options.resolveBackground = resolver;
        options.contentType = choice.contentType;
        // Re-laying a design with a large background is not for the interface thread.
        return runOnPool(services.workers, [source, options] { return adaptToScreen(source, options); });
    }
    QFuture<ProjectFile> layout;
    try {
        // A custom layout loader wins over the built-in templates; a throw while starting the load
        // becomes a failed future instead of escaping.
        layout = services.loadLayout ? services.loadLayout(choice.entry) : loadBuiltinTemplate(choice.entry);
    } catch (...) {
        return failedFuture<Template>(std::current_exception());
    }
    // On the pool even when the layout's document is already at hand (Qt
    // would take its global pool for a null one).
    const auto adapt = [source, resolver](const ProjectFile& file) {
        return adaptToLayout(source, projectFileToTemplate(file), resolver);
    };
    // Without a worker pool the mapping runs through mapFuture instead.
    return services.workers ? mapOnPool(layout, services.workers, adapt) : mapFuture(layout, adapt);
}

QString seriesBase(const QString& name)
{
    // Example: "Affiche — Story" gives "Affiche"; a name without the separator is only trimmed, so
    // "Affiche " gives "Affiche". Re-adapting a member thus names its siblings after the base, not
    // after the member.
    const qsizetype cut = name.indexOf(DASH);
    return (cut < 0 ? name : name.left(cut)).trimmed();
}

namespace {

// State of one group adaptation, shared by every pending callback through a shared_ptr, so it
// lives until the last of them has run.
struct GroupRun
{
    Template source;
    QString base;
    std::vector<AdaptationChoice> choices;
    AdaptationServices services;
    BackgroundResolver resolver;
    QPointer<QObject> context;
    GroupAdaptationResult result;
    GroupProgress progress;
    // Index of the choice being worked on; runNext stops once it reaches the number of choices.
    std::size_t next = 0;
    QPromise<GroupAdaptationResult> promise;

    // Publishes whatever has been counted so far, so an early stop still answers with a partial
    // result.
    void finish()
    {
        promise.addResult(result);
        promise.finish();
    }
};

QString choiceLabel(const AdaptationChoice& choice)
{
    // Layout choices are labelled by their template reference, screen choices by their own label.
    return choice.isLayout() ? QString::fromStdString(choice.entry.reference) : choice.label;
}

QStringList choiceTags(const QString& series, const AdaptationChoice& choice)
{
    // Example: a screen choice gives the series tag and a group tag from its content type; a
    // layout with a group gives series, group and reference tags; one without a group gives only
    // series and reference.
    if (!choice.isLayout())
        return {series, tagGrp(QString::fromLatin1(toString(choice.contentType).data()))};
    const QString reference = QString::fromStdString(choice.entry.reference);
    if (!choice.entry.groupe.empty())
        return {series, tagGrp(QString::fromStdString(choice.entry.groupe)), tagRef(reference)};
    return {series, tagRef(reference)};
}

void runNext(std::shared_ptr<GroupRun> run);

void stepFailed(std::shared_ptr<GroupRun> run, const QString& label, std::exception_ptr error)
{
    // Unlike other errors, a font error ends the whole run here instead of moving on to the next
    // choice.
    if (auto font = fontErrorOf(error)) {
        // It came from the thumbnail: this member is saved, without one.
        ++run->result.withoutThumbnail;
        // The count is taken now and captured, so the message keeps the number reached at this
        // point.
        const int without = run->result.withoutThumbnail;
        const QString key = font->messageKey();
        const QVariantHash params = font->messageParams();
        // Computed so the text can be rebuilt in another language, joining the font message and
        // the count of members left without a thumbnail.
        run->result.fontMessage = Tr::computed([key, params, without] {
            return I18n::t(key, params) + QLatin1Char(' ')
                + I18n::t(QStringLiteral("renderFonts.withoutThumbnail"), {{QStringLiteral("count"), without}});
        });
        run->finish();
        return;
    }
    // Any other error skips only this choice: it is not counted as created and the run goes on
    // with the next one.
    qCritical().noquote() << "[Toolbar] Génération de point de départ échouée pour" << label << errorMessage(error);
    ++run->next;
    runNext(run);
}

void runNext(std::shared_ptr<GroupRun> run)
{
    // A destroyed context also ends the run, returning what has been created so far.
    if (!run->context || run->next >= run->choices.size()) {
        run->finish();
        return;
    }
    const std::size_t index = run->next;
    // Reported before each step, e.g. (0, 3) before the first of three choices and (2, 3) before
    // the third if both earlier ones succeeded.
    if (run->progress)
        run->progress(run->result.created, int(run->choices.size()));
    const QString label = choiceLabel(run->choices[index]);
    auto onError = [run, label](std::exception_ptr e) { stepFailed(run, label, e); };
    QObject* context = run->context;
    whenSettled(
        adaptDocument(run->source, run->choices[index], run->services, run->resolver), context,
        [run, label, onError, index](const Template& adapted) {
            Json metadata = Json::object();
            // Example: base "Affiche" and label "Story" name the member "Affiche — Story".
            jsonSet(metadata, "name", (run->base + DASH + label).toStdString());
            Json tags = Json::array();
            for (const QString& tag : choiceTags(tagTpl(run->base), run->choices[index]))
                tags.push_back(tag.toStdString());
            jsonSet(metadata, "tags", tags);
            std::shared_ptr<ProjectFile> file;
            QFuture<QString> saved;
            try {
                file = std::make_shared<ProjectFile>(templateToProjectFile(adapted, metadata));
                // The id the library answers with is not used; the thumbnail is built from the
                // same file.
                saved = run->services.enregistrerDansLaBibliotheque(*file);
            } catch (...) {
                onError(std::current_exception());
                return;
            }
            whenSettled(
                saved, run->context.data(),
                [run, label, onError, file](const QString&) {
                    QFuture<bool> thumbnail = refreshProjectThumbnail(*file,
                        QStringLiteral("[Toolbar] Miniature non générée pour"), label, run->services.storeThumbnail,
                        run->services.makeThumbnail, run->context.data());
                    whenSettled(
                        thumbnail, run->context.data(),
                        [run](bool stored) {
                            // A thumbnail that was not stored still counts the member as created,
                            // and adds one to the count without a thumbnail.
                            if (!stored)
                                ++run->result.withoutThumbnail;
                            ++run->result.created;
                            ++run->next;
                            runNext(run);
                        },
                        onError);
                },
                onError);
        },
        onError);
}

} // namespace

QFuture<GroupAdaptationResult> adaptGroup(const Template& source, const QString& baseName,
    const std::vector<AdaptationChoice>& choices, const AdaptationServices& services, QObject* context,
    GroupProgress progress)
{
    auto run = std::make_shared<GroupRun>();
    run->progress = std::move(progress);
    run->source = source;
    // The base is stripped of any " — " suffix so every member is named after the series itself.
    run->base = seriesBase(baseName);
    run->choices = choices;
    run->services = services;
    run->context = context;
    // The future is taken before the first step, since the run may finish within runNext.
    run->promise.start();
    QFuture<GroupAdaptationResult> answer = run->promise.future();
    // Prepared once and shared by every choice of the group.
    run->resolver = prepareResolver(services, source);
    runNext(run);
    return answer;
}

} // namespace vellumo
