#pragma once

#include <QFrame>

namespace vellumo {

// The box of a dialog over a backdrop: it keeps every press and wheel turn
// to itself, so that nothing done inside it reaches the backdrop.
class OverlayBox : public QFrame
{
    Q_OBJECT
public:
    explicit OverlayBox(QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace vellumo
