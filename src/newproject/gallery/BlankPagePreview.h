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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BlankCanvas m_canvas;
};

} // namespace vellumo
