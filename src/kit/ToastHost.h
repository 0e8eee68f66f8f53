#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace vellumo {

class ToastLayer;

// Keeps the window's one toast layer while it lives: the first host of a
// window makes it in the window's overlay host, later hosts share it, and the
// last one to go takes it away. Toasts of widgets under a window without a
// host are drawn inside those widgets.
class ToastHost : public QObject
{
    Q_OBJECT
public:
    explicit ToastHost(QWidget* window);
    ~ToastHost() override;

    ToastLayer* layer() const;

private:
    QPointer<ToastLayer> m_layer;
};

} // namespace vellumo
