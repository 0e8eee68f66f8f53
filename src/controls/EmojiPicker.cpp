/*
 * Builds a fixed grid with one tool button per EMOJI_LIST entry, inside a scroll area without a
 * horizontal bar. A click calls choose with that entry's index, which reports onSelect and then
 * onClose. openUnder creates a picker and gives it to openDropdown, right-aligned under the
 * anchor. The buttons are kept by index so that button(i) can hand them out.
 */
#include "controls/EmojiPicker.h"

#include "controls/Dropdown.h"

#include <algorithm>

#include <QFont>
#include <QGridLayout>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellumo {

// The entries are UTF-8 strings of different byte lengths, so each one is converted with its
// explicit size.
const std::array<std::string_view, 73> EMOJI_LIST = {
    "🎉", "🎊", "🥳", "🎈", "🎁", "🎀", "🪅", "🎆", "🎇", "✨", "❤️", "💕", "💖", "💍", "👰",
    "🤵", "💒", "🕊️", "💐", "🌹", "🎂", "🕯️", "🥂", "🍰", "🧁", "📸", "🤳", "😎", "🥸", "🤩",
    "😍", "🤪", "👑", "⭐", "🌟", "🎄", "🎅", "🤶", "⛄", "🦌", "🎃", "🐰", "🥚", "🎵", "🎶",
    "🎤", "🎸", "🪩", "💃", "🕺", "🎩", "👒", "🕶️", "👗", "👠", "💄", "💅", "🪭", "🍾", "🥃",
    "🍸", "🍹", "🧃", "🍕", "🍔", "🌈", "🦋", "🌸", "🔥", "💫", "⚡", "🫧", "🪄",
};

namespace {

constexpr int PADDING = 6;
constexpr int SPACING = 2;

} // namespace

EmojiPicker::EmojiPicker(Callbacks callbacks, QWidget* parent)
    : QFrame(parent)
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("EmojiPicker"));
    setProperty("class", QStringLiteral("emoji-picker"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);

    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(PADDING, PADDING, PADDING, PADDING);
    layout->setSpacing(SPACING);
    QFont emojiFont = font();
    // The widget's own family comes second, so the text still shows when the first family is
    // missing.
    emojiFont.setFamilies({QStringLiteral("Noto Color Emoji"), emojiFont.family()});
    emojiFont.setPixelSize(EMOJI_PIXEL_SIZE);
    for (int i = 0; i < int(EMOJI_LIST.size()); ++i) {
        auto* b = new QToolButton(grid);
        const QString emoji = QString::fromUtf8(EMOJI_LIST[size_t(i)].data(), qsizetype(EMOJI_LIST[size_t(i)].size()));
        b->setText(emoji);
        b->setAccessibleName(emoji);
        b->setFont(emojiFont);
        b->setFixedSize(CELL, CELL);
        b->setAutoRaise(true);
        b->setProperty("class", QStringLiteral("emoji-picker-item"));
        // The index is captured by value, so each button reports its own entry.
        connect(b, &QToolButton::clicked, this, [this, i] { choose(i); });
        // The buttons fill the grid row by row: index 7 goes to row 1, column 2. The 73 entries
        // make 15 rows, and the last row holds 3 buttons.
        layout->addWidget(b, i / COLUMNS, i % COLUMNS);
        m_buttons[size_t(i)] = b;
    }

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(grid);
    // The grid keeps its size hint rather than being squeezed into the scroll area, so the area
    // scrolls vertically.
    scroll->setWidgetResizable(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    const int gridHeight = grid->sizeHint().height();
    setFixedWidth(WIDTH);
    // Fifteen rows of 34 px cells, plus spacing and padding, come to about 550 px. That is more
    // than MAX_HEIGHT, so the picker is capped at 280 and scrolls.
    setFixedHeight(std::min(MAX_HEIGHT, gridHeight + 2 * frameWidth()));
}

EmojiPicker* EmojiPicker::openUnder(QWidget* anchor, QWidget* owner, Callbacks callbacks)
{
    // The picker is created without a parent and handed to openDropdown, which opens it on the
    // window's overlay host.
    auto* picker = new EmojiPicker(std::move(callbacks));
    openDropdown(picker, anchor, owner, DropdownEdge::Right, GAP_BELOW_ANCHOR);
    return picker;
}

QToolButton* EmojiPicker::button(int index) const
{
    // An index out of range gives nullptr instead of reading past the array.
    return index >= 0 && index < int(m_buttons.size()) ? m_buttons[size_t(index)] : nullptr;
}

void EmojiPicker::choose(int index)
{
    // The callbacks may delete this picker: copy them first.
    const Callbacks callbacks = m_callbacks;
    // The index only ever comes from a button's own lambda, so it is always inside EMOJI_LIST.
    if (callbacks.onSelect)
        callbacks.onSelect(std::string(EMOJI_LIST[size_t(index)]));
    if (callbacks.onClose)
        callbacks.onClose();
}

} // namespace vellumo

#include "moc_EmojiPicker.cpp"
