/*
 * Implements the colour pipette over the canvas. StagePipette follows the PipetteModel and opens a
 * PipetteOverlay over the whole window while the pipette is armed, dropping it when disarmed. The
 * overlay renders the current template, shades everything around the canvas, and on each pointer
 * move maps the pointer to a pixel of that render, reads its colour and draws a magnifying loupe
 * with the hex code. A left click on the canvas hands the colour to the model. Escape, a press off
 * the canvas or a failed render disarm it. Repaints are limited to the banner and the loupe, and
 * the stage is told those regions are unchanged.
 */
#include "editor/canvas/PipetteOverlay.h"

#include "core/Futures.h"

#include "core/Timeouts.h"
#include "editor/canvas/CanvasStage.h"
#include "editor/state/PipetteModel.h"
#include "editor/state/TemplateModel.h"
#include "kit/I18n.h"
#include "kit/Layers.h"
#include "kit/OverlayHost.h"
#include "kit/Theme.h"
#include "render/RenderFonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>

namespace vellumo {

namespace {

// Above every other overlay: the field that armed it may sit in a palette.
constexpr int PIPETTE_LAYER = layers::Z_PALETTE + 100;
// Each sampled pixel shows as a square LOUPE_CELL wide; integer division drops any remainder of
// LOUPE_SIZE.
constexpr int LOUPE_CELL = LOUPE_SIZE / LOUPE_PIXELS;

} // namespace

std::optional<QPoint> pipettePixel(QPointF point, const QRectF& canvasRect, QSize layout)
{
    // There is no pixel when the pointer is off the canvas or there is nothing to map to; points
    // on the edges count as inside.
    if (layout.isEmpty() || canvasRect.isEmpty() || point.x() < canvasRect.left() || point.y() < canvasRect.top()
        || point.x() > canvasRect.right() || point.y() > canvasRect.bottom())
        return std::nullopt;
    // The pointer's offset within the canvas rectangle is scaled to render pixels and floored.
    // Example: a canvas 200 wide on screen, a render 1000 wide and a pointer 50 in give pixel 250.
    // The min keeps the right edge (offset 200, giving 1000) on the last column, 999.
    const int x = std::min(layout.width() - 1,
                           int(std::floor((point.x() - canvasRect.left()) / canvasRect.width() * layout.width())));
    const int y = std::min(layout.height() - 1,
                           int(std::floor((point.y() - canvasRect.top()) / canvasRect.height() * layout.height())));
    return QPoint(std::max(0, x), std::max(0, y));
}

std::optional<std::string> pipetteColour(const QImage& render, QPoint pixel)
{
    // valid() refuses any pixel outside the image, and so every pixel of a null image.
    if (!render.valid(pixel))
        return std::nullopt;
    const QColor c = render.pixelColor(pixel);
    // A fully transparent pixel has no colour to take; the loupe then shows a dash and a release
    // places nothing.
    if (c.alpha() == 0)
        return std::nullopt;
    char text[8];
    // Eight bytes hold the '#', six hex digits and the terminator; each 0..255 component fits in
    // two digits.
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.red(), c.green(), c.blue());
    return std::string(text);
}

QPointF loupePosition(QPointF pointer, QSizeF window)
{
    // The loupe sits below and to the right of the pointer. It flips left or up when it would
    // cross the window's right or bottom edge, counting the reading strip under it in the height.
    double x = pointer.x() + LOUPE_OFFSET;
    if (x + LOUPE_SIZE > window.width())
        x = pointer.x() - LOUPE_OFFSET - LOUPE_SIZE;
    double y = pointer.y() + LOUPE_OFFSET;
    if (y + LOUPE_SIZE + LOUPE_READING > window.height())
        y = pointer.y() - LOUPE_OFFSET - LOUPE_SIZE - LOUPE_READING;
    return QPointF(x, y);
}

namespace {

// The loupe's face before the pixels: grey checks for transparency.
const QImage& loupeChecks()
{
    // Built once and shared; each face starts from a copy.
    static const QImage checks = [] {
        QImage image(LOUPE_SIZE, LOUPE_SIZE, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        constexpr int half = LOUPE_CELL / 2;
        // Checks are half a cell wide, so each direction runs twice LOUPE_PIXELS, and the two
        // greys alternate by parity.
        for (int cy = 0; cy < LOUPE_PIXELS * 2; ++cy)
            for (int cx = 0; cx < LOUPE_PIXELS * 2; ++cx)
                p.fillRect(QRect(cx * half, cy * half, half, half),
                           (cx + cy) % 2 ? QColor(0xbd, 0xbd, 0xbd) : QColor(0xee, 0xee, 0xee));
        return image;
    }();
    return checks;
}

QPainterPath loupeOutline()
{
    QPainterPath round;
    round.addRoundedRect(QRectF(0, 0, LOUPE_SIZE, LOUPE_SIZE), 8, 8);
    return round;
}

// Opaque inside the loupe's rounded outline.
const QImage& loupeMask()
{
    static const QImage mask = [] {
        QImage image(LOUPE_SIZE, LOUPE_SIZE, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        // Only this mask's alpha matters: loupeFace uses it to cut the face to the outline.
        p.fillPath(loupeOutline(), Qt::black);
        return image;
    }();
    return mask;
}

// The magnified pixels over the checks, cut to the outline: a small
// picture made at each sample, so that the window draws one image.
QImage loupeFace(const QImage& render, QPoint pixel)
{
    // A copy, so the shared checks stay untouched.
    QImage face = loupeChecks().copy();
    QPainter p(&face);
    // The LOUPE_PIXELS square centred on the sampled pixel; near the render's edges part of it
    // falls outside.
    const QRect source(pixel.x() - LOUPE_PIXELS / 2, pixel.y() - LOUPE_PIXELS / 2, LOUPE_PIXELS, LOUPE_PIXELS);
    const QRect inside = source & render.rect();
    if (!inside.isEmpty()) {
        // Only the part inside the render is drawn, offset by the cells clipped off at the top
        // left. The sampled pixel therefore stays in the centre cell, and the clipped cells show
        // the checks.
        const QPoint shift = inside.topLeft() - source.topLeft();
        p.drawImage(QRect(shift.x() * LOUPE_CELL, shift.y() * LOUPE_CELL, inside.width() * LOUPE_CELL,
                          inside.height() * LOUPE_CELL),
                    render, inside);
    }
    // DestinationIn keeps the face only where the mask is opaque, rounding its corners before the
    // window draws it.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, loupeMask());
    return face;
}

} // namespace

void paintLoupe(QPainter& painter, QPointF topLeft, const QImage& render, QPoint pixel,
                const std::optional<std::string>& colour)
{
    painter.save();
    painter.translate(topLeft);
    const QRectF area(0, 0, LOUPE_SIZE, LOUPE_SIZE);
    const QPainterPath round = loupeOutline();
    painter.drawImage(QPointF(0, 0), loupeFace(render, pixel));

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // The sampled pixel, framed dark then light so it shows on any colour.
    const QRectF centre(LOUPE_PIXELS / 2 * LOUPE_CELL, LOUPE_PIXELS / 2 * LOUPE_CELL, LOUPE_CELL, LOUPE_CELL);
    // The centre cell holds the sampled pixel: a dark frame 1.5 px out, then a white one 0.5 px
    // out.
    painter.setPen(QPen(QColor(0, 0, 0, 200), 1));
    painter.drawRect(centre.adjusted(-1.5, -1.5, 1.5, 1.5));
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(centre.adjusted(-0.5, -0.5, 0.5, 0.5));
    // A wide white stroke along the outline and a faint dark ring 2 px outside it set the loupe
    // off from any background.
    painter.setPen(QPen(Qt::white, 3));
    painter.drawPath(round);
    painter.setPen(QPen(QColor(0, 0, 0, 90), 1));
    painter.drawRoundedRect(area.adjusted(-2, -2, 2, 2), 9, 9);

    // The reading: swatch and code.
    const QRectF reading(0, LOUPE_SIZE + 6, LOUPE_SIZE, LOUPE_READING - 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(17, 17, 27, 230));
    painter.drawRoundedRect(reading, 6, 6);
    // The swatch is a square as tall as the reading strip less 8 px.
    const QRectF swatch(reading.left() + 5, reading.top() + 4, reading.height() - 8, reading.height() - 8);
    if (colour) {
        painter.setBrush(QColor(QString::fromStdString(*colour)));
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRoundedRect(swatch, 3, 3);
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The code is shown in upper case, or a dash when the sample has no colour.
    const QString code = colour ? QString::fromStdString(*colour).toUpper() : QStringLiteral("—");
    painter.drawText(reading.adjusted(swatch.width() + 10, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, code);
    painter.restore();
}

// ------------------------------------------------------------- overlay

PipetteOverlay::PipetteOverlay(CanvasStage& stage, PipetteModel& pipette, const TemplateModel& templates,
                               Render render)
    : m_stage(&stage), m_pipette(pipette), m_templates(templates), m_renderFn(std::move(render))
{
    setObjectName(QStringLiteral("pipetteOverlay"));
    // Tracking makes mouseMoveEvent sample without a button held.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without a render function every render fails, which disarms the pipette through
    // startRender's error path.
    if (!m_renderFn)
        m_renderFn = [](const Template&, const RenderOptions&) { return failedFuture<QImage>(RenderError("no renderer")); };

    m_banner = new QLabel(this);
    m_banner->setObjectName(QStringLiteral("pipetteBanner"));
    m_banner->setAccessibleName(QStringLiteral("status"));
    m_banner->setAlignment(Qt::AlignCenter);
    // The banner lets the pointer through, so it never blocks sampling beneath it.
    m_banner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_banner->setStyleSheet(QStringLiteral("QLabel#pipetteBanner { background: rgba(17, 17, 27, 0.92); color: white;"
                                           " border-radius: 8px; padding: 8px 16px; font-size: 13px; }"));
    I18n::bind(this, [this] { updateBanner(); });

    // Each document change starts a new render; the generation counter drops the results of older
    // ones.
    connect(&m_templates, &TemplateModel::templateChanged, this, &PipetteOverlay::startRender);
    connect(&m_pipette, &PipetteModel::cibleChanged, this, &PipetteOverlay::updateBanner);
    // An application-wide filter catches Escape wherever focus is in this window, including the
    // field that armed the pipette.
    qApp->installEventFilter(this);
    startRender();
}

PipetteOverlay::~PipetteOverlay()
{
    // Removed here so the application no longer calls into a destroyed overlay.
    qApp->removeEventFilter(this);
}

void PipetteOverlay::startRender()
{
    const std::uint64_t generation = ++m_generation;
    // What the pointer reads must be the document as it is now.
    m_render = QImage();
    // The old sample goes with the old render; the banner and the window are refreshed for the
    // cleared render.
    m_sample.reset();
    updateBanner();
    update();
    RenderOptions options;
    options.photoZoneStyle = PhotoZoneStyle::Placeholder;
    options.polices = politiquePolices("pipette");
    QFuture<QImage> future;
    // A render function that throws at once disarms the pipette right away, without a future to
    // wait on.
    try {
        future = m_renderFn(m_templates.currentTemplate(), options);
    } catch (const std::exception& e) {
        qWarning().noquote() << "[pipette]" << e.what();
        m_pipette.desarmer();
        return;
    }
    whenSettled(
        future, this,
        [this, generation](QImage image) {
            if (generation != m_generation)
                return;   // an older document
            // A null image counts as a failure and disarms, as an error does.
            if (image.isNull()) {
                m_pipette.desarmer();
                return;
            }
            m_render = std::move(image);
            // Only the banner and the loupe change: the stage and the shade
            // around it stay as they are.
            updateBanner();
            // The pointer may already rest over the overlay, so it samples there at once instead
            // of waiting for a move.
            if (const QPoint p = mapFromGlobal(QCursor::pos()); rect().contains(p) && underMouse())
                sampleAt(p);
        },
        [this, generation](std::exception_ptr error) {
            if (generation != m_generation)
                return;
            // The error is rethrown only to log its message. Errors not derived from
            // std::exception are swallowed, and either way the pipette is disarmed.
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                qWarning().noquote() << "[pipette]" << e.what();
            } catch (...) {
            }
            m_pipette.desarmer();
        });
}

void PipetteOverlay::updateBanner()
{
    const auto& cible = m_pipette.cible();
    const QString hint = I18n::t(isReady() ? QStringLiteral("pipette.hint") : QStringLiteral("pipette.preparing"));
    // The label is escaped because the banner's text is rich text with the label in bold.
    const QString label = cible && !cible->libelle.isEmpty() ? cible->libelle.toHtmlEscaped() : QString();
    // The old geometry is kept so the region marked unchanged covers where the banner was as well
    // as where it is now.
    const QRect before = m_banner->geometry();
    m_banner->setText(label.isEmpty() ? hint.toHtmlEscaped()
                                      : QStringLiteral("<b>%1</b> · %2").arg(label, hint.toHtmlEscaped()));
    m_banner->adjustSize();
    // Centred horizontally, 16 px from the top.
    m_banner->move((width() - m_banner->width()) / 2, 16);
    // The banner repaints itself over the stage, which has not changed for it.
    if (m_stage && isVisible())
        m_stage->markUnchanged(QRegion(before | m_banner->geometry())
                                   .translated(m_stage->mapFromGlobal(mapToGlobal(QPoint(0, 0)))));
}

QRectF PipetteOverlay::canvasRect() const
{
    if (!m_stage)
        return {};
    const Canvas& canvas = m_templates.currentTemplate().canvas;
    // The canvas, in canvas pixels, goes to stage coordinates through the stage's view, then into
    // this overlay through global coordinates.
    const QRectF onStage = m_stage->view().toScreen(QRectF(0, 0, canvas.width(), canvas.height()));
    // An invalid mapping gives an empty rectangle: pipettePixel then refuses every point and
    // paintEvent shades the whole window.
    if (!onStage.isValid())
        return {};
    const QPointF topLeft = mapFromGlobal(m_stage->mapToGlobal(onStage.topLeft()));
    return QRectF(topLeft, onStage.size());
}

QRect PipetteOverlay::loupeArea() const
{
    if (!m_sample)
        return QRect();
    // The loupe plus its reading strip, aligned to whole pixels and grown 4 px on each side. The
    // margin takes in the ring drawn 2 px outside the loupe and its antialiasing.
    return QRectF(loupePosition(m_sample->client, size()), QSizeF(LOUPE_SIZE, LOUPE_SIZE + LOUPE_READING))
        .toAlignedRect()
        .adjusted(-4, -4, 4, 4);
}

void PipetteOverlay::updateLoupe(const QRect& before)
{
    // Only where the loupe was and where it goes is painted again; the
    // stage under it has not changed for that.
    const QRegion region = QRegion(before) | loupeArea();
    // An empty region means no loupe before or after, so there is nothing to repaint.
    if (region.isEmpty())
        return;
    // The region is shifted from overlay coordinates into the stage's before it is marked.
    if (m_stage)
        m_stage->markUnchanged(region.translated(m_stage->mapFromGlobal(mapToGlobal(QPoint(0, 0)))));
    update(region);
}

void PipetteOverlay::sampleAt(QPointF point)
{
    // Taken before the sample changes, so the old loupe's area is repainted too.
    const QRect before = loupeArea();
    // There is no pixel while the render is not ready or the pointer is off the canvas; the sample
    // is then cleared and the loupe disappears.
    const auto pixel = isReady() ? pipettePixel(point, canvasRect(), m_render.size()) : std::nullopt;
    if (!pixel)
        m_sample.reset();
    else
        m_sample = PipetteSample{point, *pixel, pipetteColour(m_render, *pixel)};
    updateLoupe(before);
}

void PipetteOverlay::mouseMoveEvent(QMouseEvent* event)
{
    const bool onCanvas = canvasRect().contains(event->position());
    // A cross marks where a click can take a colour.
    setCursor(onCanvas ? Qt::CrossCursor : Qt::ArrowCursor);
    sampleAt(event->position());
}

void PipetteOverlay::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    const QRect before = loupeArea();
    m_sample.reset();
    updateLoupe(before);
}

void PipetteOverlay::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // Only a release that follows a press on the canvas may place a colour.
    m_pressedOnCanvas = canvasRect().contains(event->position());
    // A press anywhere else puts the pipette down; the selection stays.
    if (!m_pressedOnCanvas)
        m_pipette.desarmer();
}

void PipetteOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // std::exchange clears the flag on every release, so a later release without a fresh press
    // places nothing.
    if (!std::exchange(m_pressedOnCanvas, false) || event->button() != Qt::LeftButton)
        return;
    // Sampled again at the release point, so the colour placed is the one under the pointer then.
    sampleAt(event->position());
    if (m_sample && m_sample->couleur)
        m_pipette.poser(*m_sample->couleur);
}

void PipetteOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The banner recentres on the new width.
    updateBanner();
}

bool PipetteOverlay::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Both ShortcutOverride and KeyPress are consumed for Escape, but only KeyPress disarms, so
    // one Escape disarms once.
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only keys aimed at widgets of this overlay's window are taken; other windows keep their
    // Escape.
    if (!widget || widget->window() != window())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape)
        return false;
    key->accept();
    if (type == QEvent::KeyPress)
        m_pipette.desarmer();
    return true;
}

void PipetteOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The window darkened around the canvas, as four bands.
    const QColor shade(0, 0, 0, qRound(0.45 * 255));
    const QRectF all(rect());
    // The canvas is clipped to the window, so the bands never have negative sizes.
    const QRectF canvas = canvasRect() & all;
    if (canvas.isEmpty()) {
        painter.fillRect(all, shade);
    } else {
        // The top and bottom bands span the full width, while the left and right bands cover only
        // the canvas height, so no area is shaded twice.
        painter.fillRect(QRectF(all.left(), all.top(), all.width(), canvas.top() - all.top()), shade);
        painter.fillRect(QRectF(all.left(), canvas.bottom(), all.width(), all.bottom() - canvas.bottom()), shade);
        painter.fillRect(QRectF(all.left(), canvas.top(), canvas.left() - all.left(), canvas.height()), shade);
        painter.fillRect(QRectF(canvas.right(), canvas.top(), all.right() - canvas.right(), canvas.height()), shade);
    }
    if (isReady() && m_sample)
        paintLoupe(painter, loupePosition(m_sample->client, size()), m_render, m_sample->pixel, m_sample->couleur);
}

// ----------------------------------------------------------- following

StagePipette::StagePipette(CanvasStage& stage, PipetteModel& pipette, const TemplateModel& templates,
                           PipetteOverlay::Render render)
    : QObject(&stage), m_stage(stage), m_pipette(pipette), m_templates(templates), m_render(std::move(render))
{
    // Every change of target re-checks whether the overlay should be open.
    connect(&m_pipette, &PipetteModel::cibleChanged, this, &StagePipette::follow);
    follow();
}

StagePipette::~StagePipette()
{
    delete m_overlay;
}

void StagePipette::follow()
{
    if (!m_pipette.isArmed()) {
        // Dropping the overlay drops its render.
        if (m_overlay)
            m_overlay->deleteLater();
        m_overlay = nullptr;
        // With the overlay gone, the stage paints its frames normally again.
        m_stage.setKeepFrame(false);
        return;
    }
    // Already open: a new target only updates the banner through the overlay's own connection.
    if (m_overlay)
        return;
    auto* overlay = new PipetteOverlay(m_stage, m_pipette, m_templates, m_render);
    // A render that failed at once has put the pipette down already.
    if (!m_pipette.isArmed()) {
        delete overlay;
        return;
    }
    m_overlay = overlay;
    // The loupe moves over the stage at each sample: the stage keeps its
    // frame for it rather than painting itself again under the loupe.
    m_stage.setKeepFrame(true);
    // Non-modal, on a layer above the palettes, and filling the window so the shade and the banner
    // cover all of it; the stage is its owner.
    OverlayHost::Options options;
    options.layer = PIPETTE_LAYER;
    options.modal = false;
    options.fillWindow = true;
    options.owner = &m_stage;
    OverlayHost::of(&m_stage)->open(overlay, options);
}

} // namespace vellumo

#include "moc_PipetteOverlay.cpp"
