#pragma once

#include <QWidget>

namespace vellumo {

// The dim layer under a dialog box. A click (press and release) on the
// backdrop itself, outside the box, calls backdropClicked(); wheel turns stop
// here instead of scrolling the page under it.
class Backdrop : public QWidget
{
    Q_OBJECT
public:
    explicit Backdrop(QWidget* parent);

protected:
    virtual void backdropClicked() {}

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool m_pressed = false;
};

} // namespace vellumo
