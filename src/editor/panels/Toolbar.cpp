#include "editor/panels/Toolbar.h"

#include "controls/Dropdown.h"
#include "controls/SharePreviewModal.h"
#include "controls/StatusBadge.h"
#include "core/IsoTime.h"
#include "core/Timeouts.h"
#include "document/EvenementEnvoye.h"
#include "editor/panels/ToolbarProject.h"
#include "editor/state/HistoryModel.h"
#include "editor/state/TemplateModel.h"
#include "frame/base/ClickOutside.h"
#include "frame/base/ConfirmModal.h"
#include "frame/base/I18n.h"
#include "frame/base/Theme.h"
#include "frame/base/ToastSlot.h"
#include "live/DeepLinkModel.h"
#include "live/LiveEngineSetting.h"
#include "projects/ProjectService.h"
#include "core/Futures.h"
#include "projects/open/GalerieNouveauProjetModel.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVariantAnimation>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace vellumo {

namespace {

QPushButton* makeButton(QWidget* parent, const char* name, const QString& classes = {})
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setProperty("class", classes.isEmpty() ? QStringLiteral("toolbar-btn") : QStringLiteral("toolbar-btn ") + classes);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

// The publish button; while a link asks to publish, a ring in the accent
// colour grows from 2 to 4 px and back every 2 s.
class PublishButton : public QPushButton
{
public:
    explicit PublishButton(QWidget* parent)
        : QPushButton(parent)
    {
        m_pulse.setStartValue(2.0);
        m_pulse.setKeyValueAt(0.5, 4.0);
        m_pulse.setEndValue(2.0);
        m_pulse.setDuration(2000);
        m_pulse.setEasingCurve(QEasingCurve::InOutSine);
        m_pulse.setLoopCount(-1);
        connect(&m_pulse, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

    void setPulsing(bool pulsing)
    {
        if (pulsing == (m_pulse.state() == QAbstractAnimation::Running))
            return;
        if (pulsing)
            m_pulse.start();
        else
            m_pulse.stop();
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
        QColor accent = Theme::color(QStringLiteral("--accent-primary"));
        accent.setAlphaF(0.45);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(accent, ring));
        p.setBrush(Qt::NoBrush);
        const double inset = ring / 2;
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 6, 6);
    }

private:
    QVariantAnimation m_pulse;
};

QFrame* separator(QWidget* parent)
{
    auto* s = new QFrame(parent);
    s->setObjectName(QStringLiteral("toolbar-separator"));
    s->setFixedSize(1, 24);
    return s;
}

void setClasses(QWidget* w, const QString& classes)
{
    if (w->property("class").toString() == classes)
        return;
    w->setProperty("class", classes);
    w->style()->unpolish(w);
    w->style()->polish(w);
}

QString projectName(const std::optional<ProjectFile>& project)
{
    return project ? QString::fromStdString(jsonStringOr(project->metadata, "name", "")) : QStringLiteral("Vellumo");
}

} // namespace

Toolbar::Toolbar(ToolbarModels models, ToolbarServices services, bool galerieNouveauProjet, QWidget* parent)
    : QWidget(parent)
    , m_document(models.document)
    , m_history(models.history)
    , m_project(models.project)
    , m_galerie(models.galerie)
    , m_deepLinks(models.deepLinks)
    , m_launchers(models.launchers)
    , m_services(std::move(services))
    , m_galerieNouveauProjet(galerieNouveauProjet)
{
    setObjectName(QStringLiteral("toolbar"));
    setAttribute(Qt::WA_StyledBackground);
    m_toasts = new ToastSlot(this, Tr(QStringLiteral("renderFonts.close")));
    if (!m_services.png.show)
        m_services.png.show = [this](Tr message) { showMessage(std::move(message)); };
    build();

    connect(&m_document, &TemplateModel::templateChanged, this, &Toolbar::refresh);
    connect(&m_history, &HistoryModel::undoRedoChanged, this, &Toolbar::refresh);
    connect(&m_project, &ToolbarProject::stateChanged, this, &Toolbar::refresh);
    connect(&m_deepLinks, &DeepLinkModel::pendingPublishChanged, this, &Toolbar::refresh);
    connect(&m_launchers, &ToolbarLaunchers::availabilityChanged, this, [this] {
        refreshSettings();
        refresh();
    });
    connect(&m_project, &ToolbarProject::openPublishOnLoadChanged, this, [this](bool open) {
        if (open)
            publishOnLoad();
    });
    connect(&m_galerie, &GalerieNouveauProjetModel::ouverteChanged, this, &Toolbar::galerieChanged);
    connect(&m_galerie, &GalerieNouveauProjetModel::demandeChanged, this, &Toolbar::demandeChanged);
    refreshSettings();
    refresh();
    // A project opened with the request to publish before the editor showed.
    QTimer::singleShot(0, this, [this] {
        if (m_project.openPublishOnLoad())
            publishOnLoad();
        demandeChanged();
    });
}

Toolbar::~Toolbar()
{
    if (m_fileMenu)
        delete m_fileMenu;
}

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

    m_home = makeButton(group, "toolbar-btn-home");
    I18n::bindText(m_home, Tr::computed([] { return QStringLiteral("🏠 ") + I18n::t(QStringLiteral("toolbar.home")); }));
    I18n::bindToolTip(m_home, Tr(QStringLiteral("toolbar.backToHome")));
    I18n::bindAccessibleName(m_home, Tr(QStringLiteral("toolbar.backToHome")));
    connect(m_home, &QPushButton::clicked, this, [this] { m_project.closeProject(); });

    m_fileButton = makeButton(group, "toolbar-btn-fichier");
    I18n::bindText(m_fileButton,
        Tr::computed([] { return I18n::t(QStringLiteral("toolbar.menuFichier")) + QStringLiteral(" ▾"); }));
    m_fileButton->setProperty("hasPopup", true);
    m_fileButton->setProperty("expanded", false);
    m_fileButton->installEventFilter(this);
    connect(m_fileButton, &QPushButton::clicked, this, [this] {
        if (m_fileMenu) {
            closeFileMenu();
        } else {
            openFileMenu();
            // As a clicked button takes the focus: Escape right after the
            // click folds the menu again.
            m_fileButton->setFocus(Qt::MouseFocusReason);
        }
    });
    m_menuOutside = new ClickOutside(m_fileButton, [this] { closeFileMenu(); });

    m_save = makeButton(group, "toolbar-btn-save", QStringLiteral("toolbar-btn-file"));
    I18n::bindToolTip(m_save, Tr(QStringLiteral("toolbar.saveTitle")));
    connect(m_save, &QPushButton::clicked, this, [this] { m_project.saveProject(); });

    m_undo = makeButton(group, "toolbar-btn-undo", QStringLiteral("toolbar-btn-history"));
    m_undo->setText(QStringLiteral("↶"));
    I18n::bindToolTip(m_undo, Tr(QStringLiteral("toolbar.undoTitle")));
    I18n::bindAccessibleName(m_undo, Tr(QStringLiteral("toolbar.undo")));
    connect(m_undo, &QPushButton::clicked, this, [this] { m_history.undo(); });

    m_redo = makeButton(group, "toolbar-btn-redo", QStringLiteral("toolbar-btn-history"));
    m_redo->setText(QStringLiteral("↷"));
    I18n::bindToolTip(m_redo, Tr(QStringLiteral("toolbar.redoTitle")));
    I18n::bindAccessibleName(m_redo, Tr(QStringLiteral("toolbar.redoAriaLabel")));
    connect(m_redo, &QPushButton::clicked, this, [this] { m_history.redo(); });

    row->addWidget(m_home);
    row->addWidget(separator(group));
    row->addWidget(m_fileButton);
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

    m_title = makeButton(group, "toolbar-title", QStringLiteral("toolbar-title"));
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->setMinimumWidth(40);
    connect(m_title, &QPushButton::clicked, this, &Toolbar::startRename);
    // The bar's other controls come and go: the title's room changes without
    // the bar's own size changing.
    m_title->installEventFilter(this);

    m_renameField = new QLineEdit(group);
    m_renameField->setObjectName(QStringLiteral("toolbar-title-input"));
    m_renameField->setMinimumWidth(120);
    m_renameField->setMaximumWidth(320);
    I18n::bindAccessibleName(m_renameField, Tr(QStringLiteral("toolbar.renameProject")));
    m_renameField->installEventFilter(this);
    m_renameField->hide();
    connect(m_renameField, &QLineEdit::returnPressed, this, &Toolbar::commitRename);

    m_chip = new QLabel(group);
    m_chip->setObjectName(QStringLiteral("toolbar-context-chip"));

    m_fondIA = makeButton(group, "toolbar-btn-fondia");
    connect(m_fondIA, &QPushButton::clicked, this, [this] { m_galerie.ouvrir(); });

    m_badgeHolder = new QWidget(group);
    m_badgeHolder->setObjectName(QStringLiteral("toolbar-status"));
    auto* badgeRow = new QHBoxLayout(m_badgeHolder);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    StatusBadgeProps props;
    props.size = QStringLiteral("md");
    props.onStatusChange = [this](ProjectStatus status) { statusChosen(status); };
    m_badge = new StatusBadge(props, m_badgeHolder);
    badgeRow->addWidget(m_badge);

    row->addWidget(m_title, 1);
    row->addWidget(m_renameField, 1);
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

    m_previewToggle = makeButton(group, "toolbar-btn-previews");
    m_previewToggle->setCheckable(true);
    I18n::bindToolTip(m_previewToggle, Tr(QStringLiteral("photozone.previewToggle")));
    I18n::bindAccessibleName(m_previewToggle, Tr(QStringLiteral("photozone.previewToggle")));
    connect(m_previewToggle, &QPushButton::clicked, this, [this] {
        // The model decides; the button follows setPreviewsShown.
        m_previewToggle->setChecked(m_previewsShown);
        emit previewsToggleRequested();
    });

    m_fillPreviews = makeButton(group, "toolbar-btn-fill-previews");
    m_fillPreviews->setText(QStringLiteral("⊞"));
    I18n::bindToolTip(m_fillPreviews, Tr(QStringLiteral("fillPreviews.button")));
    I18n::bindAccessibleName(m_fillPreviews, Tr(QStringLiteral("fillPreviews.button")));
    connect(m_fillPreviews, &QPushButton::clicked, this, &Toolbar::openFillPreviews);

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

void Toolbar::refreshSettings()
{
    const auto& factory = m_launchers.settingsButton();
    if (m_settings && m_settingsGeneration == m_launchers.settingsGeneration())
        return;
    m_settingsGeneration = m_launchers.settingsGeneration();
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
        auto* placeholder = makeButton(m_settingsHolder, "toolbar-btn-settings");
        placeholder->setText(QStringLiteral("⚙"));
        placeholder->setEnabled(false);
        placeholder->setProperty("placeholder", true);
        m_settings = placeholder;
    }
    m_settingsHolder->layout()->addWidget(m_settings);
}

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

    refreshTitle();

    static const char* const chipKeys[] = {"toolbar.contextLayout", "toolbar.contextScreen", "toolbar.contextVideo"};
    static const char* const chipIcons[] = {"🖼️", "🖥️", "🎦"};
    const int kind = type == ContentType::Screen ? 1 : type == ContentType::Video ? 2 : 0;
    const QString kindName = contentTypeName(doc);
    setClasses(m_chip, QStringLiteral("toolbar-context-chip toolbar-context-chip--") + kindName);
    I18n::bindText(m_chip, Tr::computed([kind] {
        return QString::fromUtf8(chipIcons[kind]) + QLatin1Char(' ') + I18n::t(QString::fromLatin1(chipKeys[kind]));
    }));

    m_fondIA->setVisible(type != ContentType::Video);
    m_fondIA->setEnabled(bool(m_launchers.fondIA()));
    refreshAiLabel();

    m_badgeHolder->setVisible(project.has_value());
    if (project) {
        StatusBadgeProps props = m_badge->props();
        props.status = fromString<ProjectStatus>(jsonStringOr(project->metadata, "status", "draft"))
                           .value_or(ProjectStatus::Draft);
        const auto eventName = jsonString(project->metadata, "lastPublishedEventName");
        props.eventName = eventName ? std::optional<QString>(QString::fromStdString(*eventName)) : std::nullopt;
        QStringList events;
        for (const EvenementEnvoye& e : listerEvenementsEnvoyes(project->metadata))
            events << QString::fromStdString(e.nom);
        props.evenements = events;
        props.interactive = true;
        m_badge->setProps(props);
    }

    const bool zones = photoZoneCount(doc) > 0;
    m_previewToggle->setVisible(zones);
    m_previewToggle->setChecked(m_previewsShown);
    m_previewToggle->setText(m_previewsShown ? QStringLiteral("👁") : QStringLiteral("🚫"));
    m_fillPreviews->setVisible(zones);
    m_fillPreviews->setEnabled(bool(m_launchers.fillPreviews()));

    const auto& pending = m_deepLinks.pendingPublish();
    m_publish->setVisible(m_publishingEnabled || pending.has_value());
    setClasses(m_publish, pending ? QStringLiteral("toolbar-btn toolbar-btn-publish toolbar-btn-publish--highlighted")
                                  : QStringLiteral("toolbar-btn toolbar-btn-publish"));
    static_cast<PublishButton*>(m_publish)->setPulsing(pending.has_value());
    const bool screen = type == ContentType::Screen;
    m_publish->setEnabled(!screen && bool(m_launchers.publish()));
    if (screen)
        I18n::bindToolTip(m_publish, Tr(QStringLiteral("toolbar.publishScreenSoon")));
    else if (pending)
        I18n::bindToolTip(m_publish,
            Tr(QStringLiteral("deepLink.publishHint"), {{QStringLiteral("eventName"), pending->eventName}}));
    else
        I18n::bindToolTip(m_publish, Tr::plain(QString()));

    if (m_fileMenu) {
        if (auto* duplicate = m_fileMenu->findChild<QPushButton*>(QStringLiteral("toolbar-menu-duplicate")))
            duplicate->setEnabled(project.has_value() || dirty);
        if (auto* adapt = m_fileMenu->findChild<QPushButton*>(QStringLiteral("toolbar-menu-duplicate-format")))
            adapt->setEnabled(bool(m_launchers.duplicateFormat()));
        if (auto* create = m_fileMenu->findChild<QPushButton*>(QStringLiteral("toolbar-menu-new")))
            create->setEnabled(bool(m_launchers.newProject()));
    }
}

void Toolbar::refreshTitle()
{
    const auto& project = m_project.currentProject();
    const QString name = projectName(project);
    const QString shown = (m_project.isDirty() ? QStringLiteral("• ") : QString()) + name;
    m_title->setText(I18n::buttonText(
        m_title->fontMetrics().elidedText(shown, Qt::ElideRight, std::max(40, m_title->width() - 16))));
    m_title->setProperty("fullText", shown);
    m_title->setFocusPolicy(project ? Qt::StrongFocus : Qt::NoFocus);
    m_title->setCursor(project ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (project)
        I18n::bindToolTip(m_title, Tr(QStringLiteral("toolbar.renameProject")));
    else
        I18n::bindToolTip(m_title, Tr::plain(name));
}

ConfirmModal* Toolbar::openConfirm() const
{
    return m_confirm;
}

QString Toolbar::titleText() const
{
    return m_title->property("fullText").toString();
}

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

void Toolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refreshAiLabel();
    refreshTitle();
}

void Toolbar::setPublishingEnabled(bool enabled)
{
    m_publishingEnabled = enabled;
    refresh();
}

void Toolbar::setPreviewsShown(bool shown)
{
    m_previewsShown = shown;
    refresh();
}

QPushButton* Toolbar::button(const QString& objectName) const
{
    if (auto* b = findChild<QPushButton*>(objectName))
        return b;
    return m_fileMenu ? m_fileMenu->findChild<QPushButton*>(objectName) : nullptr;
}

void Toolbar::showMessage(Tr message)
{
    m_toasts->show(std::move(message));
}

// ---- the file menu ----------------------------------------------------------

void Toolbar::openFileMenu()
{
    if (m_fileMenu)
        return;
    auto* menu = new QFrame;
    menu->setObjectName(QStringLiteral("toolbar-fichier-menu"));
    menu->setProperty("class", QStringLiteral("toolbar-fichier-menu toolbar-fichier-menu--ouvert"));
    menu->setAttribute(Qt::WA_StyledBackground);
    menu->setMinimumWidth(FILE_MENU_MIN_WIDTH);
    menu->installEventFilter(this);
    auto* column = new QVBoxLayout(menu);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(2);

    auto entry = [&](const char* name, Tr label, std::optional<Tr> accessible, std::optional<Tr> tip,
                     std::function<void()> act) {
        QPushButton* b = makeButton(menu, name, QStringLiteral("toolbar-btn-file"));
        b->setFocusPolicy(Qt::StrongFocus);
        b->installEventFilter(this);
        I18n::bindText(b, std::move(label));
        if (accessible)
            I18n::bindAccessibleName(b, *accessible);
        if (tip)
            I18n::bindToolTip(b, *tip);
        connect(b, &QPushButton::clicked, this, [this, act = std::move(act)] {
            act();
            closeFileMenu();
        });
        column->addWidget(b);
    };
    auto rule = [&] {
        auto* line = new QFrame(menu);
        line->setObjectName(QStringLiteral("toolbar-fichier-menu__sep"));
        line->setFixedHeight(1);
        column->addWidget(line);
    };

    entry("toolbar-menu-new", Tr(QStringLiteral("toolbar.new")), Tr(QStringLiteral("toolbar.newProject")),
        Tr(QStringLiteral("toolbar.newProjectTitle")), [this] { openNewProject(); });
    entry("toolbar-menu-import", Tr(QStringLiteral("toolbar.import")), Tr(QStringLiteral("toolbar.importAriaLabel")),
        Tr(QStringLiteral("toolbar.importTitle")), [this] { m_project.importProject(); });
    rule();
    entry("toolbar-menu-export-png", Tr(QStringLiteral("toolbar.exportPng")),
        Tr(QStringLiteral("toolbar.exportPngAriaLabel")), std::nullopt, [this] { requestPngExport(); });
    entry("toolbar-menu-export-preview", Tr(QStringLiteral("toolbar.exportPreview")), std::nullopt, std::nullopt,
        [this] { openSharePreview(); });
    entry("toolbar-menu-export-vlmo", Tr(QStringLiteral("toolbar.exportVlmdoc")), std::nullopt,
        Tr(QStringLiteral("toolbar.exportVlmdocTitle")),
        [this] { exportProjectFile(m_project, contentTypeName(m_document.currentTemplate())); });
    rule();
    entry("toolbar-menu-duplicate", Tr(QStringLiteral("toolbar.duplicate")), std::nullopt,
        Tr(QStringLiteral("toolbar.duplicateTitle")), [this] { m_project.duplicateProject(); });
    entry("toolbar-menu-duplicate-format", Tr(QStringLiteral("toolbar.duplicateFormat")), std::nullopt,
        Tr(QStringLiteral("toolbar.duplicateFormatTitle")), [this] { openDuplicateFormat(); });

    m_fileMenu = menu;
    openDropdown(menu, m_fileButton, m_fileButton, DropdownEdge::Left, FILE_MENU_GAP);
    m_fileButton->setProperty("expanded", true);
    m_menuOutside->setActive(true);
    refresh();
}

void Toolbar::closeFileMenu()
{
    m_menuOutside->setActive(false);
    m_fileButton->setProperty("expanded", false);
    if (!m_fileMenu)
        return;
    QFrame* menu = m_fileMenu;
    m_fileMenu = nullptr;
    menu->hide();
    menu->deleteLater();
}

bool Toolbar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_title && event->type() == QEvent::Resize) {
        refreshTitle();
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == m_renameField && key == Qt::Key_Escape) {
            cancelRename();
            return true;
        }
        const bool inMenu = m_fileMenu && (watched == m_fileMenu || static_cast<QWidget*>(watched)->parent() == m_fileMenu);
        if (key == Qt::Key_Escape && m_fileMenu && (watched == m_fileButton || inMenu)) {
            closeFileMenu();
            m_fileButton->setFocus();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && watched == m_renameField) {
        commitRename();
    }
    return QWidget::eventFilter(watched, event);
}

// ---- rename -----------------------------------------------------------------

void Toolbar::startRename()
{
    if (!m_project.currentProject())
        return;
    m_renameField->setText(projectName(m_project.currentProject()));
    m_renameClosed = false;
    m_title->hide();
    m_renameField->show();
    m_renameField->setFocus();
    m_renameField->selectAll();
}

bool Toolbar::isRenaming() const
{
    return !m_renameField->isHidden();
}

void Toolbar::commitRename()
{
    if (m_renameClosed)
        return;
    m_renameClosed = true;
    const QString typed = m_renameField->text();
    m_renameField->hide();
    m_title->show();
    m_project.renameCurrentProject(typed);
}

void Toolbar::cancelRename()
{
    m_renameClosed = true;
    m_renameField->hide();
    m_title->show();
}

// ---- hidden layers, exports, publishing ----------------------------------------

ConfirmModal* Toolbar::confirm(ConfirmModalProps props)
{
    if (m_confirm)
        m_confirm->dismiss();
    m_confirm = ConfirmModal::open(this, std::move(props));
    return m_confirm;
}

void Toolbar::withHiddenCheck(PendingHidden action)
{
    const int hidden = hiddenElementCount(m_document.currentTemplate());
    if (hidden <= 0) {
        runPending(action);
        return;
    }
    m_pendingHidden = action;
    ConfirmModalProps props;
    props.title = Tr(QStringLiteral("export.hiddenWarningTitle"));
    props.message = {Tr(QStringLiteral("export.hiddenWarningMessage"), {{QStringLiteral("count"), hidden}})};
    props.confirmLabel = Tr(QStringLiteral("export.hiddenWarningConfirm"));
    props.cancelLabel = Tr(QStringLiteral("export.hiddenWarningCancel"));
    props.onConfirm = [this] {
        const PendingHidden pending = m_pendingHidden;
        m_pendingHidden = PendingHidden::None;
        m_confirm->dismiss();
        runPending(pending);
    };
    props.onCancel = [this] {
        m_pendingHidden = PendingHidden::None;
        m_confirm->dismiss();
    };
    confirm(std::move(props));
}

void Toolbar::runPending(PendingHidden action)
{
    if (action == PendingHidden::Export)
        exportPng();
    else if (action == PendingHidden::Publish)
        openPublishDialog();
}

void Toolbar::requestPngExport()
{
    withHiddenCheck(PendingHidden::Export);
}

void Toolbar::exportPng()
{
    exportDocumentPng(m_document.currentTemplate(), pngExportName(m_project.currentProject()), m_services.png, this);
}

void Toolbar::openSharePreview()
{
    if (m_sharePreview)
        return;
    SharePreviewProps props;
    props.document = m_document.currentTemplate();
    props.projectName = m_project.currentProject() ? projectName(m_project.currentProject()) : QStringLiteral("template");
    props.depuisEditeur = true;
    props.savePng = m_services.png.savePng;
    props.render = m_services.png.render;
    m_sharePreview = SharePreviewModal::open(this, std::move(props));
}

void Toolbar::requestPublish()
{
    if (!m_launchers.publish() || m_document.currentTemplate().contentType == ContentType::Screen)
        return;
    withHiddenCheck(PendingHidden::Publish);
}

void Toolbar::openPublishDialog()
{
    if (!m_launchers.publish() || m_publishDialog)
        return;
    const QString openedFor = m_project.projectId();
    const Json openedMetadata = m_project.currentProject() ? m_project.currentProject()->metadata : Json::object();
    QPointer<Toolbar> self(this);
    PublishDialogRequest request;
    request.document = m_document.currentTemplate();
    request.project = m_project.currentProject();
    request.onPublished = [self, openedFor, openedMetadata](const Publication& publication) {
        if (!self)
            return;
        const QString now = self->m_services.now ? self->m_services.now() : QString::fromStdString(nowIsoUtc());
        applyPublication(self->m_project, openedFor, openedMetadata, publication, self->m_services.ecrireStatut, now);
    };
    request.onClose = [self] {
        if (self)
            self->closeDialog(self->m_publishDialog);
    };
    m_publishDialog = m_launchers.publish()(this, std::move(request));
}

void Toolbar::publishOnLoad()
{
    m_project.setOpenPublishOnLoad(false);
    requestPublish();
}

void Toolbar::statusChosen(ProjectStatus status)
{
    const QString id = m_project.projectId();
    if (id.isEmpty() || !m_services.ecrireStatut)
        return;
    QFuture<void> written;
    try {
        written = m_services.ecrireStatut(id, status, Json::object());
    } catch (...) {
        return;
    }
    QPointer<Toolbar> self(this);
    whenSettled(
        written, this,
        [self, id, status] {
            // The write is for the project it was asked for, not whichever is open now.
            if (self && self->m_project.projectId() == id) {
                Json fields = Json::object();
                jsonSet(fields, "status", std::string(toString(status)));
                self->m_project.updateProjectMetadata(fields);
            }
        },
        [](std::exception_ptr) {});
}

void Toolbar::closeDialog(QPointer<QWidget>& dialog)
{
    if (dialog) {
        dialog->hide();
        dialog->deleteLater();
    }
    dialog = nullptr;
}

// ---- new projects and adaptations ---------------------------------------------

void Toolbar::openNewProject()
{
    if (!m_launchers.newProject() || m_newProjectDialog)
        return;
    QPointer<Toolbar> self(this);
    NewProjectRequest request;
    request.galerie = m_galerieNouveauProjet;
    request.onCreate = [self](const BlankDocumentOptions& options) -> QFuture<bool> {
        if (!self)
            return readyFuture(false);
        QFuture<bool> created = self->m_project.newProject(options);
        self->closeDialog(self->m_newProjectDialog);
        return created;
    };
    request.onCreateFromTemplate = [self](const ProjectFile& file) -> QFuture<bool> {
        if (!self)
            return readyFuture(false);
        QFuture<bool> created = self->m_project.newProjectFromTemplate(file, {});
        self->closeDialog(self->m_newProjectDialog);
        return created;
    };
    request.onClose = [self] {
        if (self)
            self->closeDialog(self->m_newProjectDialog);
    };
    m_newProjectDialog = m_launchers.newProject()(this, std::move(request));
}

void Toolbar::openDuplicateFormat()
{
    if (!m_launchers.duplicateFormat() || m_duplicateDialog)
        return;
    QPointer<Toolbar> self(this);
    DuplicateFormatRequest request;
    request.source = m_document.currentTemplate();
    request.onChoose = [self](const AdaptationChoice& choice) {
        if (!self)
            return;
        self->closeDialog(self->m_duplicateDialog);
        self->adaptOne(choice);
    };
    request.onBatch = [self](const std::vector<AdaptationChoice>& choices) {
        if (!self)
            return;
        self->closeDialog(self->m_duplicateDialog);
        self->askBatch(choices);
    };
    request.onClose = [self] {
        if (self)
            self->closeDialog(self->m_duplicateDialog);
    };
    m_duplicateDialog = m_launchers.duplicateFormat()(this, std::move(request));
}

void Toolbar::adaptOne(const AdaptationChoice& choice)
{
    const Template source = m_document.currentTemplate();
    const QString base = m_project.currentProject() ? projectName(m_project.currentProject())
                                                    : QString::fromStdString(source.name);
    const QString name = base + QStringLiteral(" — ") + choice.label;
    auto failed = [this](std::exception_ptr error) {
        qWarning().noquote() << "[Toolbar] Déclinaison échouée :" << errorMessage(error);
        showMessage(failureMessage(error, Tr(QStringLiteral("toolbar.adaptFailed"))));
    };
    const BackgroundResolver resolver = prepareResolver(m_services.adaptation, source);
    whenSettled(
        adaptDocument(source, choice, m_services.adaptation, resolver), this,
        [this, name, failed](const Template& adapted) {
            NewFromTemplateOptions options;
            options.name = name.toStdString();
            QFuture<bool> created;
            try {
                created = m_project.newProjectFromTemplate(templateToProjectFile(adapted), options);
            } catch (...) {
                failed(std::current_exception());
                return;
            }
            whenSettled(created, this, [](bool) {}, failed);
        },
        failed);
}

void Toolbar::askBatch(const std::vector<AdaptationChoice>& choices)
{
    const int count = int(choices.size());
    ConfirmModalProps props;
    props.icon = QStringLiteral("🧩");
    props.title = Tr(QStringLiteral("duplicateFormat.batchTitle"));
    props.message = {Tr(QStringLiteral("duplicateFormat.batchConfirm"), {{QStringLiteral("count"), count}})};
    props.confirmLabel = Tr(QStringLiteral("duplicateFormat.batchGo"));
    props.cancelLabel = Tr(QStringLiteral("duplicateFormat.batchCancel"));
    props.onConfirm = [this, choices] { runBatch(choices); };
    props.onCancel = [this] {
        if (!m_batchRunning)
            m_confirm->dismiss();
    };
    confirm(std::move(props));
}

void Toolbar::runBatch(std::vector<AdaptationChoice> choices)
{
    if (m_batchRunning)
        return;
    m_batchRunning = true;
    if (m_confirm)
        m_confirm->setEnCours(Tr(QStringLiteral("duplicateFormat.batchRunning")));
    const Template source = m_document.currentTemplate();
    const QString base = m_project.currentProject() ? projectName(m_project.currentProject())
                                                    : QString::fromStdString(source.name);
    whenSettled(
        adaptGroup(source, base, choices, m_services.adaptation, this,
            [this](int created, int total) {
                if (m_confirm)
                    m_confirm->setEnCours(Tr(QStringLiteral("duplicateFormat.batchProgress"),
                        {{QStringLiteral("done"), created}, {QStringLiteral("total"), total}}));
            }),
        this,
        [this](const GroupAdaptationResult& result) { batchDone(result); },
        [this](std::exception_ptr) { batchDone({}); });
}

void Toolbar::batchDone(const GroupAdaptationResult& result)
{
    m_batchRunning = false;
    if (m_confirm)
        m_confirm->dismiss();
    ConfirmModalProps props;
    auto home = [this] {
        m_confirm->dismiss();
        m_project.closeProject();
    };
    if (result.fontMessage) {
        props.icon = QStringLiteral("⚠️");
        props.title = Tr(QStringLiteral("renderFonts.title"));
        props.message = {*result.fontMessage};
        props.cancelLabel = Tr(QStringLiteral("renderFonts.close"));
        props.onCancel = [this] { m_confirm->dismiss(); };
        props.confirmLabel = Tr(QStringLiteral("duplicateFormat.batchDoneHome"));
        props.onConfirm = home;
    } else {
        props.icon = QStringLiteral("✅");
        props.title = Tr(QStringLiteral("duplicateFormat.batchDoneTitle"));
        props.message = {
            Tr(QStringLiteral("duplicateFormat.batchDoneMessage"), {{QStringLiteral("count"), result.created}})};
        props.cancelLabel = Tr(QStringLiteral("duplicateFormat.batchDoneOk"));
        props.onCancel = [this] { m_confirm->dismiss(); };
        props.confirmLabel = Tr(QStringLiteral("duplicateFormat.batchDoneHome"));
        props.onConfirm = home;
    }
    confirm(std::move(props));
}

// ---- fill previews and the AI background --------------------------------------

void Toolbar::openFillPreviews()
{
    if (!m_launchers.fillPreviews() || m_fillPreviewsDialog)
        return;
    QPointer<Toolbar> self(this);
    FillPreviewsRequest request;
    request.onClose = [self] {
        if (self)
            self->closeDialog(self->m_fillPreviewsDialog);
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
    request.onClose = [galerie = &m_galerie] { galerie->fermer(); };
    m_fondIADialog = m_launchers.fondIA()(this, std::move(request));
}

void Toolbar::demandeChanged()
{
    if (m_galerie.demandeApresCreation() == GalerieNouveauProjetModel::Demande::Prete && m_galerie.consommerDemande())
        m_galerie.ouvrir();
}

void connectLiveEngine(Toolbar& toolbar, LiveEngineSetting& setting)
{
    toolbar.setPublishingEnabled(setting.moteurLiveActif());
    QObject::connect(&setting, &LiveEngineSetting::moteurLiveActifChanged, &toolbar, &Toolbar::setPublishingEnabled);
}

ToolbarServices programToolbarServices(std::shared_ptr<DialogService> dialogs,
    std::shared_ptr<const FileSystemService> files, ProjectService& projects, ThumbnailStore storeThumbnail,
    LayoutRenderer& renderer)
{
    ToolbarServices services;
    services.png.render = [&renderer](const Template& document, const RenderOptions& options) {
        return renderer.renderToBlob(document, options);
    };
    services.adaptation.makeThumbnail = [&renderer](const Template& document) { return renderer.renderThumbnail(document); };
    services.png.savePng = pngSaver(std::move(dialogs), std::move(files));
    services.ecrireStatut = [&projects](const QString& id, ProjectStatus status, const Json& fields) {
        return projects.ecrireStatut(id, status, fields);
    };
    services.adaptation.enregistrerDansLaBibliotheque = [&projects](const ProjectFile& file) {
        return projects.enregistrerDansLaBibliotheque(file);
    };
    services.adaptation.storeThumbnail = std::move(storeThumbnail);
    return services;
}

} // namespace vellumo
