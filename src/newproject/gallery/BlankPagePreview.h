#pragma once

// The white page of an empty project at its proportions, with the cut of a
// two-cut sheet drawn across the middle (horizontal on a landscape sheet).

#include "newproject/BlankCanvasOptions.h"

#include <QWidget>

namespace vellumo {

class BlankPagePreview : public QWidget
{
    Q_OBJECT
public:
    explicit BlankPagePreview(const BlankCanvas& canvas, QWidget* parent = nullptr);

    void setCanvas(const BlankCanvas& canvas);
    const BlankCanvas& canvas() const { return m_canvas; }
    // The page as drawn inside the widget.
    QRectF pageRect() const;
    // The room of the detail's preview (620 x 430) within the widget's
    // bounds: centred in its column, the page is not drawn at its minimum.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BlankCanvas m_canvas;
};

} // namespace vellumo
