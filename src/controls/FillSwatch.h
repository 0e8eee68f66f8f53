#pragma once

// A small painted sample of a background: a colour, a gradient, a pattern or
// an image, drawn with the renderer's own painters so that what a chip shows
// is what the canvas draws.

#include "core/Json.h"

#include <QImage>
#include <QWidget>

#include <optional>
#include <string>

namespace vellumo {

struct FillSample
{
    enum class Kind { None, Colour, Gradient, Fond, Image };
    Kind kind = Kind::None;
    std::string colour;  // Colour
    Json record;         // Gradient (a gradient record) or Fond (a pattern)
    QImage image;        // Image: drawn to cover the box
    QString glyph;       // None: a sign in the middle (an image icon)

    static FillSample ofColour(std::string colour);
    static FillSample ofGradient(Json gradient);
    static FillSample ofFond(Json fond);
    static FillSample ofImage(QImage image);
    static FillSample ofGlyph(QString glyph);
    bool operator==(const FillSample& other) const;
};

// Paints `sample` over `box` (the painter's state is restored).
void paintFillSample(QPainter& painter, const FillSample& sample, const QRectF& box);

class FillSwatch : public QWidget
{
public:
    explicit FillSwatch(QWidget* parent = nullptr, QSize size = {22, 22});
    void setSample(FillSample sample);
    const FillSample& sample() const { return m_sample; }
    void setRadius(double radius) { m_radius = radius; update(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FillSample m_sample;
    double m_radius = 4;
};

} // namespace vellumo
