#pragma once

// The small grid of emoji offered by the emoji tool and by the properties of
// an emoji element. One click picks one emoji: onSelect with it, then
// onClose. No categories, no search.

#include <QFrame>

#include <array>
#include <functional>
#include <string_view>

class QToolButton;

namespace vellumo {

// In the order shown. Some entries carry the emoji presentation selector
// (U+FE0F), which belongs to the entry and is stored with it.
extern const std::array<std::string_view, 73> EMOJI_LIST;

class EmojiPicker : public QFrame
{
    Q_OBJECT
public:
    static constexpr int WIDTH = 218;
    static constexpr int MAX_HEIGHT = 280;
    static constexpr int COLUMNS = 5;
    static constexpr int CELL = 34;
    static constexpr int EMOJI_PIXEL_SIZE = 18;
    static constexpr int GAP_BELOW_ANCHOR = 4;

    struct Callbacks
    {
        std::function<void(const std::string&)> onSelect;
        std::function<void()> onClose;
    };

    EmojiPicker(Callbacks callbacks, QWidget* parent = nullptr);

    // Opens a picker as an overlay of `anchor`'s window, 4 px below it and
    // aligned on its right edge. Presses inside count as inside `owner`
    // (see ClickOutside); the picker goes when `owner` goes.
    static EmojiPicker* openUnder(QWidget* anchor, QWidget* owner, Callbacks callbacks);

    // The button of EMOJI_LIST[index].
    QToolButton* button(int index) const;

private:
    void choose(int index);

    Callbacks m_callbacks;
    std::array<QToolButton*, EMOJI_LIST.size()> m_buttons {};
};

} // namespace vellumo
