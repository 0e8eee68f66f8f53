#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace vellumo {

class Toast;

// The column of toasts ("app-toasts") at the bottom centre: 24 px above the
// bottom edge, at most the width less 32 px, toasts 560 px wide at most, in
// the order they came, 8 px apart. Clicks on its empty area reach what is
// under it, and it disappears when empty.
class ToastLayer : public QWidget
{
    Q_OBJECT
public:
    static constexpr int GAP = 8;
    static constexpr int BOTTOM = 24;
    static constexpr int SIDE_MARGINS = 32;
    static constexpr int TOAST_MAX_WIDTH = 560;

    // The window's shared layer when a ToastHost holds one, else a local
    // layer drawn inside `widget` itself.
    static ToastLayer* of(QWidget* widget);
    // The window's shared layer, made in its overlay host when missing.
    static ToastLayer* shared(QWidget* window);
    static ToastLayer* findShared(const QWidget* widget);

    explicit ToastLayer(QWidget* parent);

    void addToast(Toast* toast);
    QList<Toast*> toasts() const;
    void relayout();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    QList<QPointer<Toast>> m_toasts;
    bool m_laying = false;
    bool m_pending = false;
};

} // namespace vellumo
