#pragma once

#include "kit/Tr.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace vellumo {

class ClickOutside;

// The "i" help button with its bubble. A click toggles the bubble open; while
// open, Escape or a press outside closes it. The bubble also shows while the
// pointer is over the button or the focus is on it, open or not.
class InfoTooltip : public QWidget
{
    Q_OBJECT
public:
    // `text` is the bubble's content, `label` the button's accessible label.
    InfoTooltip(Tr text, Tr label, QWidget* parent = nullptr);
    ~InfoTooltip() override;

    bool isOpen() const { return m_open; }
    bool isBubbleShown() const;
    QPushButton* button() const { return m_button; }
    QWidget* bubble() const;

    static constexpr int BUBBLE_WIDTH = 220;
    static constexpr int GAP = 8;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setOpen(bool open);
    void updateBubble();
    void placeBubble();
    QWidget* ensureBubble();

    Tr m_text;
    QPushButton* m_button = nullptr;
    QPointer<QWidget> m_bubble;
    QLabel* m_bubbleText = nullptr;
    ClickOutside* m_outside = nullptr;
    bool m_open = false;
    bool m_hovered = false;
    bool m_bubbleHovered = false;
    bool m_focused = false;
};

} // namespace vellumo
