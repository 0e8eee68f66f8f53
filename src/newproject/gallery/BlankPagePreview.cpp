/*
 * Paints a blank project's page at its proportions, fitted and centred within an 8 px margin, with
 * a dashed cut line when the canvas is a two-cut sheet. setCanvas stores a new canvas and
 * repaints, and pageRect gives the geometry that painting uses.
 */
#include "newproject/gallery/BlankPagePreview.h"

#include "kit/I18n.h"

#include <QPainter>

#include <algorithm>

namespace vellumo {

BlankPagePreview::BlankPagePreview(const BlankCanvas& canvas, QWidget* parent)
    : QWidget(parent)
    , m_canvas(canvas)
{
    setObjectName(QStringLiteral("npg-blank-page"));
    I18n::bindAccessibleName(this, Tr(QStringLiteral("projectGallery.emptyPage")));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(120, 120);
}

void BlankPagePreview::setCanvas(const BlankCanvas& canvas)
{
    // An equal canvas changes nothing, so no repaint is scheduled.
    if (canvas == m_canvas)
        return;
    m_canvas = canvas;
    update();
}

QSize BlankPagePreview::sizeHint() const
{
    return QSize(620, 430).expandedTo(minimumSize()).boundedTo(maximumSize());
}

QRectF BlankPagePreview::pageRect() const
{
    // An invalid size still shows a page, square, while the user types.
    const double w = m_canvas.width > 0 ? m_canvas.width : 1;
    const double h = m_canvas.height > 0 ? m_canvas.height : 1;
    const QRectF area = QRectF(rect()).adjusted(8, 8, -8, -8);
    // The smaller ratio fits both sides: a 1200 x 1800 canvas in a 604 x 414 area scales by 0.23
    // to about 276 x 414.
    const double scale = std::min(area.width() / w, area.height() / h);
    const QSizeF size(w * scale, h * scale);
    return QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

void BlankPagePreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF page = pageRect();
    painter.setPen(QPen(QColor(0, 0, 0, 50), 1));
    painter.setBrush(Qt::white);
    painter.drawRect(page);
    // Without two-cut the page is drawn alone.
    if (!m_canvas.twoCutEnabled)
        return;
    QPen cut(QColor(QStringLiteral("#888888")), 3);
    // Dash lengths count in pen widths, so 4 and 4 at 3 px are 12 px each.
    cut.setDashPattern({4, 4}); // 12 px dashes and gaps at a 3 px pen
    painter.setPen(cut);
    // A wider canvas is cut across its height, a square or portrait one down its width, both
    // through the page's centre.
    if (m_canvas.width > m_canvas.height)
        painter.drawLine(QPointF(page.left(), page.center().y()), QPointF(page.right(), page.center().y()));
    else
        painter.drawLine(QPointF(page.center().x(), page.top()), QPointF(page.center().x(), page.bottom()));
}

} // namespace vellumo

#include "moc_BlankPagePreview.cpp"
