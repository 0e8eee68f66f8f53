#pragma once

#include <QPointer>
#include <QWidget>

namespace vellumo {

// The ring drawn around the control that holds the keyboard focus, a few
// pixels outside the control, so that it shows on accent buttons as well as
// on the page; mouse events go through. It lies on the nearest ancestor with
// room for it (a button row as high as its buttons would cut it), never
// beyond a scrolled view or the window.
class FocusRing : public QWidget
{
    Q_OBJECT
public:
    // Room between the control and the ring, and the ring's thickness.
    static constexpr int GAP = 2;
    static constexpr int WIDTH = 2;

    explicit FocusRing(QWidget* parent = nullptr);

    // Surrounds `target` (null: hides). Follows its moves, resizes, showing,
    // hiding and new parents until told another.
    void track(QWidget* target);
    QWidget* target() const { return m_target; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void watchChain(QWidget* host);

    QPointer<QWidget> m_target;
    // The target and its ancestors below the ring's parent: a move of any
    // of them moves the target on the ring's parent.
    QList<QPointer<QWidget>> m_chain;
};

} // namespace vellumo
