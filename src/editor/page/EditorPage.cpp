#include "editor/page/EditorPage.h"

#include "controls/ShortcutsModal.h"
#include "editor/canvas/CanvasViewport.h"
#include "editor/canvas/ZoomControls.h"
#include "editor/panels/LayersPanel.h"
#include "editor/panels/PropertiesPanel.h"
#include "editor/panels/ToolsPanel.h"
#include "kit/PageScroller.h"
#include "kit/ToastSlot.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vellumo {

namespace {

// Beside the floating zoom bar, on each side.
constexpr int VIEWPORT_SIDE_ROOM = 16;
// The side columns' border along the canvas.
constexpr int COLUMN_EDGE = 1;

// The place of a piece the page was not given: there, named, inert.
QWidget* placeFor(const char* name, QWidget* parent)
{
    auto* place = new QWidget(parent);
    place->setObjectName(QLatin1String(name) + QStringLiteral("Place"));
    place->setAttribute(Qt::WA_StyledBackground);
    place->setEnabled(false);
    return place;
}

// The tools' scroller asks for the tools' whole height, so that the layers
// under it take only the room the tools leave; in a window too low for
// both, the tools scroll here and the layers keep their least.
class ToolsScroller : public PageScroller
{
public:
    using PageScroller::PageScroller;

    QSize sizeHint() const override
    {
        const QWidget* tools = page();
        if (!tools)
            return PageScroller::sizeHint();
        const int width = tools->width() > 0 ? tools->width() : viewport()->width();
        const int height = tools->hasHeightForWidth() ? tools->heightForWidth(width) : tools->sizeHint().height();
        return {tools->sizeHint().width(), height};
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The tools' height changed (the canvas section folded, another kind
        // of document): the column shares its room again.
        if (watched == page() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return PageScroller::eventFilter(watched, event);
    }
};

} // namespace

EditorPage::EditorPage(Context context, bool galerieNouveauProjet, QWidget* parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_galerieNouveauProjet(galerieNouveauProjet)
{
    setObjectName(QStringLiteral("EditorPage"));
    setAttribute(Qt::WA_StyledBackground);
    Context& c = m_context;

    EditorProjectActions keys = c.project;
    if (!c.importExportEnabled)
        keys.importProject = nullptr;
    m_shortcuts = new EditorShortcuts(this, c.document, c.selection, c.history, c.crop, std::move(keys),
        [this] { showShortcuts(); });

    m_toolbar = c.toolbar ? c.toolbar(this, galerieNouveauProjet) : nullptr;
    if (!m_toolbar) {
        m_toolbar = placeFor("toolbar", this);
        m_toolbar->setFixedHeight(48);
    }
    m_toolbar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // The left column: the tools over the layers. Where the window is not
    // tall enough for both, the tools scroll within themselves and the
    // layers keep their header and a few rows in view, their list scrolling
    // on its own: one scroll bar for each, never one inside the other. The
    // page keeps to the window's height whatever the document's kind.
    auto* left = new QWidget(this);
    left->setObjectName(QStringLiteral("editorLeftPanel"));
    left->setAttribute(Qt::WA_StyledBackground);
    left->setFixedWidth(LEFT_WIDTH);
    m_leftScroll = new ToolsScroller(left);
    m_leftScroll->setObjectName(QStringLiteral("editorLeftScroll"));
    m_leftScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made inside the scroller: a widget moved to another parent has the
    // style sheet matched anew over everything it holds.
    m_tools = new ToolsPanel(c.document, c.selection, c.panels, m_leftScroll->viewport());
    m_leftScroll->setPage(m_tools);
    m_layers = new LayersPanel(c.document, c.selection, left, c.stage.images, c.stage.pool);
    auto* leftFrame = new QVBoxLayout(left);
    // Clear of the column's edge along the canvas (editor-page.qss), which
    // the layers' own background would otherwise cover.
    leftFrame->setContentsMargins(0, 0, COLUMN_EDGE, 0);
    leftFrame->setSpacing(0);
    leftFrame->addWidget(m_leftScroll);
    leftFrame->addWidget(m_layers, 1);

    CanvasViewport::Options viewportOptions;
    viewportOptions.stage = c.stage;
    viewportOptions.openFondIA = c.project.openFondIA;
    viewportOptions.fondIaEnabled = c.fondIaEnabled;
    m_viewport = new CanvasViewport(c.document, c.selection, c.crop, std::move(viewportOptions), this);
    // The zoom bar floats over the viewport: the viewport keeps the room it
    // needs, and in a window too narrow for that the page scrolls sideways
    // rather than cut the bar.
    ZoomControls* zoomBar = m_viewport->zoomControls();
    zoomBar->ensurePolished();
    m_viewport->setMinimumWidth(zoomBar->sizeHint().width() + 2 * VIEWPORT_SIDE_ROOM);
    m_imageToasts = new ToastSlot(this, Tr(QStringLiteral("renderFonts.close")));
    connect(m_viewport->stage(), &CanvasStage::imageRefused, this, [this](const ImageDecodeFailure& failure) {
        if (failure.kind == ImageDecodeFailure::Kind::TooLarge)
            m_imageToasts->show(Tr("imageErrors.tooLarge",
                {{QStringLiteral("width"), failure.size.width()}, {QStringLiteral("height"), failure.size.height()}}));
        else
            m_imageToasts->show(Tr("imageErrors.unreadable"));
    });

    auto* right = new QWidget(this);
    right->setObjectName(QStringLiteral("editorRightPanel"));
    right->setAttribute(Qt::WA_StyledBackground);
    right->setFixedWidth(RIGHT_WIDTH);
    m_properties = new PropertiesPanel(c.document, c.selection, c.panels, right);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(COLUMN_EDGE, 0, 0, 0);
    rightColumn->addWidget(m_properties);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(left);
    row->addWidget(m_viewport, 1);
    row->addWidget(right);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_toolbar);
    column->addLayout(row, 1);
}

EditorPage::~EditorPage() = default;

void EditorPage::showShortcuts()
{
    if (m_help)
        return;
    ShortcutsModal::Options options;
    options.importExportEnabled = m_context.importExportEnabled;
    m_help = new ShortcutsModal(std::move(options));
    m_help->openOver(this);
}

} // namespace vellumo

#include "moc_EditorPage.cpp"
