/*
 * Builds the tools section as a six-column grid of tool buttons above the canvas section, and
 * wires each button to the document model: photo zone and text insert directly, shape and emoji
 * open a popup, image opens the library. refresh() relabels the buttons and recomputes which are
 * enabled; it runs on template changes, on library availability changes and on language changes.
 * The shape menu and the emoji picker exclude each other, since opening one closes the other. Each
 * is paired with a ClickOutside watcher that is active only while it is open.
 */
#include "editor/panels/ToolsPanel.h"

#include "controls/Dropdown.h"
#include "controls/EmojiPicker.h"
#include "document/ContentTypes.h"
#include "editor/panels/CanvasSection.h"
#include "editor/panels/PanelWidgets.h"
#include "editor/state/TemplateModel.h"
#include "kit/ClickOutside.h"
#include "kit/I18n.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace vellumo {

namespace {

constexpr int SHAPE_MENU_MIN_WIDTH = 140;
constexpr int SHAPE_MENU_GAP = 4;

// The icon is kept in the toolIcon property so that labelTool can rebuild the two-line text, icon
// over label, on every relabel.
QToolButton* toolButton(const QString& icon, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setProperty("class", QStringLiteral("tool-button"));
    b->setProperty("toolIcon", icon);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setMinimumHeight(54);
    return b;
}

void labelTool(QToolButton* b, const QString& label)
{
    b->setText(b->property("toolIcon").toString() + QLatin1Char('\n') + label);
    b->setAccessibleName(label);
}

struct ShapeEntry
{
    const char* icon;
    Tr label;
    ShapeType type;
};

// The order of this array is the order in which the menu's buttons are created.
std::array<ShapeEntry, 6> shapeEntries()
{
    return {{
        {"▭", Tr("tools.shapeRectangle"), ShapeType::Rectangle},
        {"○", Tr("tools.shapeEllipse"), ShapeType::Ellipse},
        {"△", Tr("tools.shapeTriangle"), ShapeType::Triangle},
        {"★", Tr("tools.shapeStar"), ShapeType::Star},
        {"◇", Tr("tools.shapeDiamond"), ShapeType::Diamond},
        {"—", Tr("tools.shapeLine"), ShapeType::Line},
    }};
}

} // namespace

ToolsPanel::ToolsPanel(TemplateModel& document, SelectionModel& selection, const PanelServices& services, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
    , m_services(services)
{
    setObjectName(QStringLiteral("ToolsPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addWidget(sectionTitle(Tr("tools.title"), this));

    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    m_photoZone = toolButton(QStringLiteral("📷"), this);
    m_image = toolButton(QStringLiteral("🖼️"), this);
    m_text = toolButton(QStringLiteral("T"), this);
    m_shape = toolButton(QStringLiteral("□"), this);
    m_emoji = toolButton(QStringLiteral("😀"), this);
    m_photoZone->setObjectName(QStringLiteral("toolPhotoZone"));
    m_image->setObjectName(QStringLiteral("toolImage"));
    m_text->setObjectName(QStringLiteral("toolText"));
    m_shape->setObjectName(QStringLiteral("toolShape"));
    m_emoji->setObjectName(QStringLiteral("toolEmoji"));
    // Six equal columns let the first row hold two buttons of three columns each and the second
    // row three buttons of two columns each.
    grid->addWidget(m_photoZone, 0, 0, 1, 3);
    grid->addWidget(m_image, 0, 3, 1, 3);
    grid->addWidget(m_text, 1, 0, 1, 2);
    grid->addWidget(m_shape, 1, 2, 1, 2);
    grid->addWidget(m_emoji, 1, 4, 1, 2);
    for (int c = 0; c < 6; ++c)
        grid->setColumnStretch(c, 1);
    layout->addLayout(grid);

    connect(m_photoZone, &QToolButton::clicked, this, [this] { m_document.addPhotoZone(); });
    connect(m_image, &QToolButton::clicked, this, [this] { openImageLibrary(false); });
    connect(m_text, &QToolButton::clicked, this, [this] { m_document.addText(); });
    connect(m_shape, &QToolButton::clicked, this, &ToolsPanel::toggleShapeMenu);
    connect(m_emoji, &QToolButton::clicked, this, &ToolsPanel::toggleEmojiPicker);

    // A press elsewhere closes the menu or the picker and still reaches
    // whatever it landed on.
    m_shapeOutside = new ClickOutside(m_shape, [this] { closeShapeMenu(); });
    m_emojiOutside = new ClickOutside(m_emoji, [this] { closeEmojiPicker(); });

    m_canvas = new CanvasSection(
        document, selection, services.pipette, [this] { openImageLibrary(true); }, services.storage, this);
    layout->addWidget(m_canvas);
    layout->addStretch(1);

    connect(&document, &TemplateModel::templateChanged, this, &ToolsPanel::refresh);
    if (m_services.imageLibrary)
        connect(m_services.imageLibrary, &ImageLibraryLauncher::availabilityChanged, this, &ToolsPanel::refresh);
    I18n::bind(this, [this] { refresh(); });
}

ToolsPanel::~ToolsPanel()
{
    // The watchers are turned off before the popups go. The shape menu is created without a
    // parent, so it is deleted here; deleting a null pointer does nothing when a popup is closed.
    m_shapeOutside->setActive(false);
    m_emojiOutside->setActive(false);
    delete m_shapeMenu.data();
    delete m_emojiPicker.data();
}

void ToolsPanel::refresh()
{
    const Template& doc = m_document.currentTemplate();
    const bool video = doc.contentType == ContentType::Video;
    labelTool(m_photoZone, video ? I18n::t("tools.videoZone") : I18n::t("tools.photoZone"));
    labelTool(m_image, I18n::t("tools.image"));
    labelTool(m_text, I18n::t("tools.text"));
    labelTool(m_shape, I18n::t("tools.shape"));
    labelTool(m_emoji, I18n::t("tools.emoji"));

    // Counts the photo zones; the Photo zone button is disabled once the count reaches the limit
    // for the content type, and its tooltip then gives the video or screen reason.
    double zones = 0;
    for (const Element& e : doc.elements)
        zones += e.is(ElementType::PhotoZone) ? 1 : 0;
    const bool full = zones >= maxPhotoZones(doc.contentType);
    m_photoZone->setEnabled(!full);
    m_photoZone->setToolTip(!full ? QString()
            : video                ? I18n::t("tools.photoZoneVideoDisabled")
                                   : I18n::t("tools.photoZoneScreenDisabled"));
    // Image stays disabled when there is no launcher or the launcher reports it unavailable.
    m_image->setEnabled(m_services.imageLibrary && m_services.imageLibrary->isAvailable());
}

QList<QPushButton*> ToolsPanel::shapeMenuEntries() const
{
    // Only direct children are taken, so only the entry buttons count; the list is empty while the
    // menu is closed.
    return m_shapeMenu ? m_shapeMenu->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly) : QList<QPushButton*>();
}

void ToolsPanel::toggleShapeMenu()
{
    // Closing the picker first keeps at most one popup open.
    closeEmojiPicker();
    if (m_shapeMenu) {
        closeShapeMenu();
        return;
    }
    auto* menu = new QFrame;
    menu->setObjectName(QStringLiteral("shapeMenu"));
    menu->setProperty("class", QStringLiteral("tools-menu"));
    menu->setFrameShape(QFrame::StyledPanel);
    menu->setAutoFillBackground(true);
    // At least 140 px wide, or as wide as the shape button when that is wider.
    menu->setMinimumWidth(std::max(SHAPE_MENU_MIN_WIDTH, m_shape->width()));
    auto* list = new QVBoxLayout(menu);
    list->setContentsMargins(4, 4, 4, 4);
    list->setSpacing(2);
    for (const ShapeEntry& entry : shapeEntries()) {
        auto* item = new QPushButton(QString::fromUtf8(entry.icon) + QStringLiteral("  ") + entry.label.text(), menu);
        item->setProperty("class", QStringLiteral("tools-menu-item"));
        item->setFlat(true);
        item->setObjectName(QStringLiteral("shape-") + QString::fromUtf8(toString(entry.type).data()));
        // The type is copied into the lambda because the entries array is a temporary that lives
        // only for the loop.
        const ShapeType type = entry.type;
        connect(item, &QPushButton::clicked, this, [this, type] {
            closeShapeMenu();
            m_document.addShape(type);
        });
        list->addWidget(item);
    }
    openDropdown(menu, m_shape, m_shape, DropdownEdge::Left, SHAPE_MENU_GAP);
    m_shapeMenu = menu;
    // The watcher runs only while the menu exists; closeShapeMenu turns it off again.
    m_shapeOutside->setActive(true);
}

void ToolsPanel::closeShapeMenu()
{
    // The watcher is turned off even when no menu is open, so both toggles can call this
    // unconditionally.
    m_shapeOutside->setActive(false);
    if (m_shapeMenu) {
        m_shapeMenu->hide();
        // deleteLater rather than delete, because this runs from the clicked handler of one of the
        // menu's own buttons.
        m_shapeMenu->deleteLater();
        m_shapeMenu = nullptr;
    }
}

void ToolsPanel::toggleEmojiPicker()
{
    closeShapeMenu();
    if (m_emojiPicker) {
        closeEmojiPicker();
        return;
    }
    EmojiPicker::Callbacks callbacks;
    // onSelect only adds the emoji; it does not close the picker itself.
    callbacks.onSelect = [this](const std::string& emoji) { m_document.addEmoji(emoji); };
    callbacks.onClose = [this] { closeEmojiPicker(); };
    m_emojiPicker = EmojiPicker::openUnder(m_emoji, m_emoji, std::move(callbacks));
    m_emojiPicker->setObjectName(QStringLiteral("toolsEmojiPicker"));
    m_emojiOutside->setActive(true);
}

void ToolsPanel::closeEmojiPicker()
{
    m_emojiOutside->setActive(false);
    if (m_emojiPicker) {
        m_emojiPicker->hide();
        m_emojiPicker->deleteLater();
        m_emojiPicker = nullptr;
    }
}

void ToolsPanel::openImageLibrary(bool pickBackground)
{
    // Without a usable library nothing opens and the open flags keep their values.
    if (!m_services.imageLibrary || !m_services.imageLibrary->isAvailable())
        return;
    const Template& doc = m_document.currentTemplate();
    ImageLibraryRequest request;
    request.pickBackground = pickBackground;
    request.contentType = doc.contentType;
    request.canvasWidth = doc.canvas.width();
    request.canvasHeight = doc.canvas.height();
    // The callbacks reach the panel through a QPointer, so a call that arrives after the panel is
    // destroyed does nothing.
    QPointer<ToolsPanel> self(this);
    request.onPlaceImage = [self](const ImageOptions& image) {
        if (self)
            self->m_document.addImage(image);
    };
    request.onPlaceImages = [self](const std::vector<ImageOptions>& images) {
        if (self)
            self->m_document.addImages(images);
    };
    request.onApplyBackgroundFill = [self](const Patch& fill) {
        if (self)
            self->m_document.setCanvasBackgroundFill(fill);
    };
    // Closing the library is what clears m_libraryOpen again.
    request.onClose = [self] {
        if (self)
            self->m_libraryOpen = false;
    };
    m_libraryOpen = true;
    // The mode of the last request stays readable through libraryPicksBackground(), even after the
    // library closes.
    m_libraryPicksBackground = pickBackground;
    m_services.imageLibrary->open(std::move(request));
}

} // namespace vellumo

#include "moc_ToolsPanel.cpp"
