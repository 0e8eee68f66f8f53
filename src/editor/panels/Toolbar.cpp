/*
 * Builds the editor's top bar from three groups laid left to right and keeps its controls in step
 * with the models through refresh, which the constructor connects to the document, history,
 * project, publishing and launcher signals. Actions go to owned helpers: ExportFlow for PNG,
 * share-preview and project-file exports, PublishFlow for publishing and status choices, and
 * AdaptationRun for format duplication, while ToolbarTitle and ToolbarFileMenu manage their own
 * widgets. The new-project, fill-previews and AI background dialogs come from launcher factories
 * and are tracked by QPointer, so a second request is ignored while one is still alive.
 * programToolbarServices wires the default services to the renderer and the project service.
 */
#include "editor/panels/Toolbar.h"

#include "controls/StatusBadge.h"
#include "document/EvenementEnvoye.h"
#include "editor/launchers/PublishState.h"
#include "editor/panels/AdaptationRun.h"
#include "editor/panels/ExportFlow.h"
#include "editor/panels/PublishFlow.h"
#include "editor/panels/ToolbarProject.h"
#include "editor/panels/ToolbarTitle.h"
#include "editor/state/HistoryModel.h"
#include "editor/state/TemplateModel.h"
#include "kit/I18n.h"
#include "kit/ToastSlot.h"
#include "core/Futures.h"
#include "core/Timeouts.h"
#include "projects/ProjectService.h"
#include "projects/open/GalerieNouveauProjetModel.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVariantAnimation>

namespace vellumo {

namespace {

// The publish button; while a link asks to publish, a light ring inside its
// accent fill grows from 2 to 4 px and back every 2 s. Inside, so the button
// keeps the plain one's size and the bar does not move.
class PublishButton : public QPushButton
{
public:
    // The animation runs 2 px, then 4 px at the halfway key, then back to 2 px over 2000 ms.
    explicit PublishButton(QWidget* parent)
        : QPushButton(parent)
    {
        m_pulse.setStartValue(2.0);
        m_pulse.setKeyValueAt(0.5, 4.0);
        m_pulse.setEndValue(2.0);
        m_pulse.setDuration(2000);
        m_pulse.setEasingCurve(QEasingCurve::InOutSine);
        // A loop count of -1 repeats until setPulsing(false) stops it.
        m_pulse.setLoopCount(-1);
        // Each animation step repaints, so paintEvent reads the new ring width.
        connect(&m_pulse, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

    void setPulsing(bool pulsing)
    {
        // Returns early when the running state already matches; refresh calls this on every model
        // change, and an unchanged state then costs no repaint.
        if (pulsing == (m_pulse.state() == QAbstractAnimation::Running))
            return;
        if (pulsing)
            m_pulse.start();
        else
            m_pulse.stop();
        // Repaints at once so the ring appears or disappears without waiting for an animation
        // step.
        update();
    }
    bool isPulsing() const { return m_pulse.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPushButton::paintEvent(event);
        if (!isPulsing())
            return;
        const double ring = m_pulse.currentValue().toDouble();
        QColor light(Qt::white);
        light.setAlphaF(0.45);
        // The painter opens after the base paint so the ring is drawn on top of the button's own
        // look.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(light, ring));
        p.setBrush(Qt::NoBrush);
        // A pen centred on the rect's edge would lose half its width to clipping; insetting by
        // half the width keeps the whole stroke inside. At ring 4 the inset is 2, so the stroke
        // covers 0 to 4 px from the edge.
        const double inset = ring / 2;
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 6, 6);
    }

private:
    QVariantAnimation m_pulse;
};

// A 1 by 24 px vertical rule, styled through its object name.
QFrame* separator(QWidget* parent)
{
    auto* s = new QFrame(parent);
    s->setObjectName(QStringLiteral("toolbar-separator"));
    s->setFixedSize(1, 24);
    return s;
}

} // namespace

// The order matters: services are moved into m_services before anything reads them, ExportFlow
// exists before PublishFlow takes *m_exports, and build runs after the flows because buildCentre
// captures m_publishFlow.
Toolbar::Toolbar(ToolbarModels models, ToolbarServices services, bool galerieNouveauProjet, QWidget* parent)
    : QWidget(parent)
    , m_document(models.document)
    , m_history(models.history)
    , m_project(models.project)
    , m_galerie(models.galerie)
    , m_launchers(models.launchers)
    , m_publishing(models.publishing)
    , m_services(std::move(services))
    , m_galerieNouveauProjet(galerieNouveauProjet)
    , m_confirm(this)
{
    setObjectName(QStringLiteral("toolbar"));
    setAttribute(Qt::WA_StyledBackground);
    m_toasts = new ToastSlot(this, Tr(QStringLiteral("renderFonts.close")));
    // Without a caller-supplied png.show, PNG export messages go to the bar's toast slot.
    if (!m_services.png.show)
        m_services.png.show = [this](Tr message) { showMessage(std::move(message)); };
    m_exports = std::make_unique<ExportFlow>(m_document, m_project, m_services.png, m_confirm, this);
    m_publishFlow = std::make_unique<PublishFlow>(
        PublishFlow::Models {m_document, m_project, m_launchers, m_publishing, *m_exports}, m_services.ecrireStatut,
        m_services.now, this);
    m_adaptation = std::make_unique<AdaptationRun>(AdaptationRun::Models {m_document, m_project, m_launchers, m_confirm},
        m_services.adaptation, [this](Tr message) { showMessage(std::move(message)); }, this);
    build();

    connect(&m_document, &TemplateModel::templateChanged, this, &Toolbar::refresh);
    connect(&m_history, &HistoryModel::undoRedoChanged, this, &Toolbar::refresh);
    connect(&m_project, &ToolbarProject::stateChanged, this, &Toolbar::refresh);
    connect(&m_publishing, &PublishState::changed, this, &Toolbar::refresh);
    // Availability changes may bring a new settings factory, so the settings button is rebuilt
    // before the general refresh.
    connect(&m_launchers, &ToolbarLaunchers::availabilityChanged, this, [this] {
        refreshSettings();
        refresh();
    });
    connect(&m_galerie, &GalerieNouveauProjetModel::ouverteChanged, this, &Toolbar::galerieChanged);
    connect(&m_galerie, &GalerieNouveauProjetModel::demandeChanged, this, &Toolbar::demandeChanged);
    // Both run once here so the bar shows the models' state before any signal arrives.
    refreshSettings();
    refresh();
    // An AI background asked for before the editor showed.
    QTimer::singleShot(0, this, [this] { demandeChanged(); });
}

Toolbar::~Toolbar() = default;

// Only the centre group has stretch 1, so the left and right groups keep their size and the centre
// takes the remaining width.
void Toolbar::build()
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(12);
    row->addWidget(buildLeft(), 0);
    row->addWidget(buildCentre(), 1);
    row->addWidget(buildRight(), 0);
}

QWidget* Toolbar::buildLeft()
{
    auto* group = new QWidget(this);
    group->setObjectName(QStringLiteral("toolbar-left"));
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    m_home = makeToolbarButton(group, "toolbar-btn-home");
    I18n::bindText(m_home, Tr::computed([] { return QStringLiteral("🏠 ") + I18n::t(QStringLiteral("toolbar.home")); }));
    I18n::bindToolTip(m_home, Tr(QStringLiteral("toolbar.backToHome")));
    I18n::bindAccessibleName(m_home, Tr(QStringLiteral("toolbar.backToHome")));
    // The home button only asks the project model to close; it does no navigation itself.
    connect(m_home, &QPushButton::clicked, this, [this] { m_project.closeProject(); });

    FileMenuActions actions;
    actions.newProject = [this] { openNewProject(); };
    actions.importProject = [this] { m_project.importProject(); };
    actions.exportPng = [this] { requestPngExport(); };
    actions.exportPreview = [this] { m_exports->openSharePreview(); };
    actions.exportProjectFile = [this] { m_exports->exportProjectFile(); };
    actions.duplicate = [this] { m_project.duplicateProject(); };
    actions.duplicateFormat = [this] { m_adaptation->openDialog(); };
    // The state callback is read when the menu refreshes, so Duplicate is enabled when a project
    // exists or there are unsaved changes, and New and Duplicate format only when their launchers
    // exist.
    m_fileMenu = new ToolbarFileMenu(group, std::move(actions), [this] {
        FileMenuStates states;
        states.newProject = bool(m_launchers.newProject());
        states.duplicate = m_project.currentProject().has_value() || m_project.isDirty();
        states.duplicateFormat = bool(m_launchers.duplicateFormat());
        return states;
    });

    m_save = makeToolbarButton(group, "toolbar-btn-save", QStringLiteral("toolbar-btn-file"));
    I18n::bindToolTip(m_save, Tr(QStringLiteral("toolbar.saveTitle")));
    connect(m_save, &QPushButton::clicked, this, [this] { m_project.saveProject(); });

    m_undo = makeToolbarButton(group, "toolbar-btn-undo", QStringLiteral("toolbar-btn-history"));
    m_undo->setText(QStringLiteral("↶"));
    I18n::bindToolTip(m_undo, Tr(QStringLiteral("toolbar.undoTitle")));
    I18n::bindAccessibleName(m_undo, Tr(QStringLiteral("toolbar.undo")));
    connect(m_undo, &QPushButton::clicked, this, [this] { m_history.undo(); });

    m_redo = makeToolbarButton(group, "toolbar-btn-redo", QStringLiteral("toolbar-btn-history"));
    m_redo->setText(QStringLiteral("↷"));
    I18n::bindToolTip(m_redo, Tr(QStringLiteral("toolbar.redoTitle")));
    I18n::bindAccessibleName(m_redo, Tr(QStringLiteral("toolbar.redoAriaLabel")));
    connect(m_redo, &QPushButton::clicked, this, [this] { m_history.redo(); });

    row->addWidget(m_home);
    row->addWidget(separator(group));
    row->addWidget(m_fileMenu->button());
    row->addWidget(m_save);
    row->addWidget(m_undo);
    row->addWidget(m_redo);
    row->addWidget(separator(group));
    return group;
}

QWidget* Toolbar::buildCentre()
{
    auto* group = new QWidget(this);
    group->setObjectName(QStringLiteral("toolbar-center"));
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    m_title = new ToolbarTitle(m_project, group);

    m_chip = new QLabel(group);
    m_chip->setObjectName(QStringLiteral("toolbar-context-chip"));

    m_fondIA = makeToolbarButton(group, "toolbar-btn-fondia");
    // The button only opens the gallery model; the dialog itself is made in galerieChanged when
    // the model reports it open.
    connect(m_fondIA, &QPushButton::clicked, this, [this] { m_galerie.ouvrir(); });

    m_badgeHolder = new QWidget(group);
    m_badgeHolder->setObjectName(QStringLiteral("toolbar-status"));
    auto* badgeRow = new QHBoxLayout(m_badgeHolder);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    StatusBadgeProps props;
    props.size = QStringLiteral("md");
    // Status picks on the badge go straight to PublishFlow::chooseStatus through the captured flow
    // pointer.
    props.onStatusChange = [flow = m_publishFlow.get()](ProjectStatus status) { flow->chooseStatus(status); };
    m_badge = new StatusBadge(props, m_badgeHolder);
    badgeRow->addWidget(m_badge);

    row->addWidget(m_title->title(), 1);
    row->addWidget(m_title->field(), 1);
    row->addWidget(m_chip);
    row->addWidget(m_fondIA);
    row->addWidget(m_badgeHolder);
    return group;
}

QWidget* Toolbar::buildRight()
{
    auto* group = new QWidget(this);
    group->setObjectName(QStringLiteral("toolbar-right"));
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    m_previewToggle = makeToolbarButton(group, "toolbar-btn-previews");
    m_previewToggle->setCheckable(true);
    I18n::bindToolTip(m_previewToggle, Tr(QStringLiteral("photozone.previewToggle")));
    I18n::bindAccessibleName(m_previewToggle, Tr(QStringLiteral("photozone.previewToggle")));
    connect(m_previewToggle, &QPushButton::clicked, this, [this] {
        // The model decides; the button follows setPreviewsShown.
        m_previewToggle->setChecked(m_previewsShown);
        emit previewsToggleRequested();
    });

    m_fillPreviews = makeToolbarButton(group, "toolbar-btn-fill-previews");
    m_fillPreviews->setText(QStringLiteral("⊞"));
    I18n::bindToolTip(m_fillPreviews, Tr(QStringLiteral("fillPreviews.button")));
    I18n::bindAccessibleName(m_fillPreviews, Tr(QStringLiteral("fillPreviews.button")));
    connect(m_fillPreviews, &QPushButton::clicked, this, &Toolbar::openFillPreviews);

    // Created as a PublishButton so refresh can cast m_publish back and drive its pulse.
    m_publish = new PublishButton(group);
    m_publish->setObjectName(QStringLiteral("toolbar-btn-publish"));
    m_publish->setCursor(Qt::PointingHandCursor);
    m_publish->setAutoDefault(false);
    m_publish->setFocusPolicy(Qt::TabFocus);
    I18n::bindText(m_publish, Tr(QStringLiteral("toolbar.publishOrlane")));
    I18n::bindAccessibleName(m_publish, Tr(QStringLiteral("toolbar.publishOrlane")));
    connect(m_publish, &QPushButton::clicked, this, &Toolbar::requestPublish);

    m_settingsHolder = new QWidget(group);
    m_settingsHolder->setObjectName(QStringLiteral("toolbar-settings"));
    auto* settingsRow = new QHBoxLayout(m_settingsHolder);
    settingsRow->setContentsMargins(0, 0, 0, 0);

    row->addWidget(m_previewToggle);
    row->addWidget(m_fillPreviews);
    row->addWidget(m_publish);
    row->addWidget(separator(group));
    row->addWidget(m_settingsHolder);
    return group;
}

// Rebuilds the settings button only when none exists yet or the launchers' settings generation has
// changed. A factory that throws is logged and a disabled placeholder is used instead.
void Toolbar::refreshSettings()
{
    const auto& factory = m_launchers.settingsButton();
    // The placeholder also counts as m_settings, so it is replaced only after the generation
    // changes.
    if (m_settings && m_settingsGeneration == m_launchers.settingsGeneration())
        return;
    m_settingsGeneration = m_launchers.settingsGeneration();
    // The old widget is deleted before the factory builds a new one into the same holder.
    delete m_settings;
    m_settings = nullptr;
    if (factory) {
        try {
            m_settings = factory(m_settingsHolder);
        } catch (...) {
            qWarning().noquote() << "[Toolbar] bouton des réglages indisponible" << errorMessage(std::current_exception());
        }
    }
    if (!m_settings) {
        // Its place, until the settings dialog registers.
        auto* placeholder = makeToolbarButton(m_settingsHolder, "toolbar-btn-settings");
        placeholder->setText(QStringLiteral("⚙"));
        placeholder->setEnabled(false);
        placeholder->setProperty("placeholder", true);
        m_settings = placeholder;
    }
    m_settingsHolder->layout()->addWidget(m_settings);
}

// Reads the current template, project, history, launcher and publishing state and reapplies it to
// the controls; it runs on each connected signal, so text bindings are redone every time.
void Toolbar::refresh()
{
    const Template& doc = m_document.currentTemplate();
    const auto& project = m_project.currentProject();
    const bool dirty = m_project.isDirty();
    const ContentType type = doc.contentType;

    setClasses(m_save, dirty ? QStringLiteral("toolbar-btn toolbar-btn-file toolbar-btn-dirty")
                             : QStringLiteral("toolbar-btn toolbar-btn-file"));
    I18n::bindText(m_save, Tr::computed([dirty] {
        return I18n::t(QStringLiteral("toolbar.save")) + (dirty ? QStringLiteral(" •") : QString());
    }));
    // A project never saved to a file can always be saved.
    m_save->setEnabled(dirty || !m_project.hasFile());
    m_undo->setEnabled(m_history.canUndo());
    m_redo->setEnabled(m_history.canRedo());

    m_title->refresh();

    static const char* const chipKeys[] = {"toolbar.contextLayout", "toolbar.contextScreen", "toolbar.contextVideo"};
    static const char* const chipIcons[] = {"🖼️", "🖥️", "🎦"};
    // Screen maps to 1, Video to 2 and any other type to 0, indexing both three-entry tables
    // above.
    const int kind = type == ContentType::Screen ? 1 : type == ContentType::Video ? 2 : 0;
    const QString kindName = contentTypeName(doc);
    setClasses(m_chip, QStringLiteral("toolbar-context-chip toolbar-context-chip--") + kindName);
    // Captures the integer kind and reads the static tables, so the binding holds no pointer into
    // the document.
    I18n::bindText(m_chip, Tr::computed([kind] {
        return QString::fromUtf8(chipIcons[kind]) + QLatin1Char(' ') + I18n::t(QString::fromLatin1(chipKeys[kind]));
    }));

    // Hidden for video content and disabled while no AI background launcher is registered.
    m_fondIA->setVisible(type != ContentType::Video);
    m_fondIA->setEnabled(bool(m_launchers.fondIA()));
    refreshAiLabel();

    // The badge is shown only while a project exists.
    m_badgeHolder->setVisible(project.has_value());
    if (project) {
        StatusBadgeProps props = m_badge->props();
        // A missing status reads as "draft", and a string that fromString cannot parse also falls
        // back to Draft.
        props.status = fromString<ProjectStatus>(jsonStringOr(project->metadata, "status", "draft"))
                           .value_or(ProjectStatus::Draft);
        const auto eventName = jsonString(project->metadata, "lastPublishedEventName");
        // An absent lastPublishedEventName leaves the badge's event name empty (nullopt).
        props.eventName = eventName ? std::optional<QString>(QString::fromStdString(*eventName)) : std::nullopt;
        QStringList events;
        for (const EvenementEnvoye& e : listerEvenementsEnvoyes(project->metadata))
            events << QString::fromStdString(e.nom);
        props.evenements = events;
        props.interactive = true;
        m_badge->setProps(props);
    }

    // Both preview controls are shown only when the template has at least one photo zone.
    const bool zones = photoZoneCount(doc) > 0;
    m_previewToggle->setVisible(zones);
    m_previewToggle->setChecked(m_previewsShown);
    m_previewToggle->setText(m_previewsShown ? QStringLiteral("👁") : QStringLiteral("🚫"));
    m_fillPreviews->setVisible(zones);
    m_fillPreviews->setEnabled(bool(m_launchers.fillPreviews()));

    // PublishFlow decides visibility, enablement, tooltip and highlight; the highlight both adds
    // the style class and starts the pulse.
    const PublishButtonLook look = m_publishFlow->buttonLook();
    m_publish->setVisible(look.visible);
    setClasses(m_publish, look.highlighted
            ? QStringLiteral("toolbar-btn toolbar-btn-publish toolbar-btn-publish--highlighted")
            : QStringLiteral("toolbar-btn toolbar-btn-publish"));
    // The cast holds because buildRight creates m_publish as a PublishButton.
    static_cast<PublishButton*>(m_publish)->setPulsing(look.highlighted);
    m_publish->setEnabled(look.enabled);
    I18n::bindToolTip(m_publish, look.toolTip);

    // Makes the file menu re-read its state callback after the models change.
    m_fileMenu->refresh();
}

ConfirmModal* Toolbar::openConfirm() const
{
    return m_confirm.current();
}

QString Toolbar::titleText() const
{
    return m_title->text();
}

QLineEdit* Toolbar::renameField() const
{
    return m_title->field();
}

// Uses the regenerate keys when the template already has an AI image. When the window is at least
// 1440 px wide, the short label shows with its icon; below that, for example at 1280 px, only "✨"
// shows. The tooltip and accessible name always use the long key.
void Toolbar::refreshAiLabel()
{
    const bool regenerate = hasAiImage(m_document.currentTemplate());
    const bool showShort = !window() || window()->width() >= SHORT_LABEL_MIN_WINDOW_WIDTH;
    const QString shortKey = regenerate ? QStringLiteral("fondIA.boutonCourtRegenerer") : QStringLiteral("fondIA.boutonCourt");
    const QString longKey = regenerate ? QStringLiteral("fondIA.boutonRegenerer") : QStringLiteral("fondIA.bouton");
    I18n::bindText(m_fondIA, Tr::computed([showShort, shortKey] {
        return showShort ? QStringLiteral("✨ ") + I18n::t(shortKey) : QStringLiteral("✨");
    }));
    I18n::bindToolTip(m_fondIA, Tr(longKey));
    I18n::bindAccessibleName(m_fondIA, Tr(longKey));
}

// The AI label and the title depend on width, so both are recomputed on every resize.
void Toolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refreshAiLabel();
    m_title->refresh();
}

// Stores the model's choice first, since refresh reads m_previewsShown for the toggle's check and
// icon.
void Toolbar::setPreviewsShown(bool shown)
{
    m_previewsShown = shown;
    refresh();
}

// Searches the bar's own children first, then the file menu's popup frame; returns nullptr when
// neither has the name or the menu has no frame.
QPushButton* Toolbar::button(const QString& objectName) const
{
    if (auto* b = findChild<QPushButton*>(objectName))
        return b;
    QFrame* menu = m_fileMenu->menu();
    return menu ? menu->findChild<QPushButton*>(objectName) : nullptr;
}

void Toolbar::showMessage(Tr message)
{
    m_toasts->show(std::move(message));
}

void Toolbar::openFileMenu()
{
    m_fileMenu->open();
}

void Toolbar::closeFileMenu()
{
    m_fileMenu->close();
}

void Toolbar::startRename()
{
    m_title->startRename();
}

bool Toolbar::isRenaming() const
{
    return m_title->isRenaming();
}

void Toolbar::requestPngExport()
{
    m_exports->requestPngExport();
}

void Toolbar::requestPublish()
{
    m_publishFlow->requestPublish();
}

// ---- dialogs the bar opens itself ---------------------------------------------

void Toolbar::openNewProject()
{
    // Ignored when no launcher is registered or while a dialog is still alive; the QPointer clears
    // itself when the dialog is destroyed.
    if (!m_launchers.newProject() || m_newProjectDialog)
        return;
    // The callbacks check self, so one that fires after the toolbar is gone returns a false future
    // or does nothing instead of touching it.
    QPointer<Toolbar> self(this);
    NewProjectRequest request;
    request.galerie = m_galerieNouveauProjet;
    request.onCreate = [self](const BlankDocumentOptions& options) -> QFuture<bool> {
        if (!self)
            return readyFuture(false);
        QFuture<bool> created = self->m_project.newProject(options);
        // The dialog closes as soon as creation starts, not when the returned future finishes.
        closeDialog(self->m_newProjectDialog);
        return created;
    };
    request.onCreateFromTemplate = [self](const ProjectFile& file) -> QFuture<bool> {
        if (!self)
            return readyFuture(false);
        QFuture<bool> created = self->m_project.newProjectFromTemplate(file, {});
        closeDialog(self->m_newProjectDialog);
        return created;
    };
    request.onClose = [self] {
        if (self)
            closeDialog(self->m_newProjectDialog);
    };
    m_newProjectDialog = m_launchers.newProject()(this, std::move(request));
}

void Toolbar::openFillPreviews()
{
    if (!m_launchers.fillPreviews() || m_fillPreviewsDialog)
        return;
    QPointer<Toolbar> self(this);
    FillPreviewsRequest request;
    request.onClose = [self] {
        if (self)
            closeDialog(self->m_fillPreviewsDialog);
    };
    m_fillPreviewsDialog = m_launchers.fillPreviews()(this, std::move(request));
}

void Toolbar::galerieChanged()
{
    if (!m_galerie.ouverte()) {
        closeDialog(m_fondIADialog);
        return;
    }
    if (m_fondIADialog)
        return;
    if (!m_launchers.fondIA()) {
        // Nothing can show it: the request is not left hanging open.
        m_galerie.fermer();
        return;
    }
    FondIARequest request;
    // Closing the dialog closes the gallery model, whose ouverteChanged then runs galerieChanged
    // and closes the dialog pointer.
    request.onClose = [galerie = &m_galerie] { galerie->fermer(); };
    m_fondIADialog = m_launchers.fondIA()(this, std::move(request));
}

void Toolbar::demandeChanged()
{
    // consommerDemande is called only when the demand is Prete, and the gallery opens only if that
    // call returns true.
    if (m_galerie.demandeApresCreation() == GalerieNouveauProjetModel::Demande::Prete && m_galerie.consommerDemande())
        m_galerie.ouvrir();
}

// The render and status lambdas capture renderer and projects by reference, so both must outlive
// the returned services; dialogs and files are moved into the PNG saver.
ToolbarServices programToolbarServices(std::shared_ptr<DialogService> dialogs,
    std::shared_ptr<const FileSystemService> files, ProjectService& projects, ThumbnailStore storeThumbnail,
    LayoutRenderer& renderer, QThreadPool* workers)
{
    ToolbarServices services;
    services.png.render = [&renderer](const Template& document, const RenderOptions& options) {
        return renderer.renderToBlob(document, options);
    };
    services.adaptation.makeThumbnail = [&renderer](const Template& document) { return renderer.renderThumbnail(document); };
    services.png.savePng = pngSaver(std::move(dialogs), std::move(files), workers);
    services.ecrireStatut = [&projects](const QString& id, ProjectStatus status, const Json& fields) {
        return projects.ecrireStatut(id, status, fields);
    };
    services.adaptation.enregistrerDansLaBibliotheque = [&projects](const ProjectFile& file) {
        return projects.enregistrerDansLaBibliotheque(file);
    };
    services.adaptation.storeThumbnail = std::move(storeThumbnail);
    services.adaptation.workers = workers;
    return services;
}

} // namespace vellumo

#include "moc_Toolbar.cpp"
