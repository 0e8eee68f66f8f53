/*
 * FillSample is a value that names one kind of background sample together with the data for that
 * kind. paintFillSample draws a sample with the renderer's painters and leaves the painter's state
 * as it found it. FillSwatch holds one sample, repaints only when a different one is set, and
 * draws it clipped to a rounded rectangle with a faint grey outline.
 */
#include "controls/FillSwatch.h"

#include "document/Gradient.h"
#include "render/BackgroundPainters.h"
#include "render/GradientStyles.h"

#include <QPainter>
#include <QPainterPath>

namespace vellumo {

FillSample FillSample::ofColour(std::string colour)
{
    FillSample s;
    s.kind = Kind::Colour;
    s.colour = std::move(colour);
    return s;
}

FillSample FillSample::ofGradient(Json gradient)
{
    FillSample s;
    s.kind = Kind::Gradient;
    s.record = std::move(gradient);
    return s;
}

FillSample FillSample::ofFond(Json fond)
{
    FillSample s;
    s.kind = Kind::Fond;
    s.record = std::move(fond);
    return s;
}

FillSample FillSample::ofImage(QImage image)
{
    FillSample s;
    s.kind = Kind::Image;
    s.image = std::move(image);
    return s;
}

// The kind stays None, which is the only case where the glyph is drawn.
FillSample FillSample::ofGlyph(QString glyph)
{
    FillSample s;
    s.glyph = std::move(glyph);
    return s;
}

bool FillSample::operator==(const FillSample& o) const
{
    // Images are compared by cacheKey. Copies of one QImage match, but two images loaded
    // separately never do, so setting such an image always repaints.
    return kind == o.kind && colour == o.colour && record == o.record && image.cacheKey() == o.image.cacheKey()
        && glyph == o.glyph;
}

void paintFillSample(QPainter& painter, const FillSample& sample, const QRectF& box)
{
    // The clip and render hint set for images stay inside this save/restore pair.
    painter.save();
    switch (sample.kind) {
    case FillSample::Kind::Colour:
        painter.fillRect(box, paintColour(sample.colour));
        break;
    case FillSample::Kind::Gradient:
        painter.fillRect(box, createCanvasGradient(Gradient::fromJson(sample.record), box));
        break;
    case FillSample::Kind::Fond:
        paintFond(painter, sample.record, box);
        break;
    case FillSample::Kind::Image:
        if (!sample.image.isNull()) {
            // The image covers the box: a 200×100 image in a 22×22 box scales to 44×22 and is
            // centred, and the clip trims 11 px on each side.
            const QSizeF size = QSizeF(sample.image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                size.width(), size.height());
            painter.setClipRect(box, Qt::IntersectClip);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, sample.image);
        }
        break;
    case FillSample::Kind::None:
        // A None sample without a glyph paints nothing, so the box stays empty.
        if (!sample.glyph.isEmpty())
            painter.drawText(box, Qt::AlignCenter, sample.glyph);
        break;
    }
    painter.restore();
}

FillSwatch::FillSwatch(QWidget* parent, QSize size)
    : QWidget(parent)
{
    setFixedSize(size);
}

void FillSwatch::setSample(FillSample sample)
{
    // An equal sample leaves the widget as it is and skips the repaint.
    if (sample == m_sample)
        return;
    m_sample = std::move(sample);
    update();
}

void FillSwatch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px outline on pixel centres.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, m_radius, m_radius);
    // The clip is restored before the outline is drawn, so the clip path does not cut the stroke.
    p.save();
    p.setClipPath(shape);
    paintFillSample(p, m_sample, r);
    p.restore();
    p.setPen(QPen(QColor(128, 128, 128, 110), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

} // namespace vellumo
