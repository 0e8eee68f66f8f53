#pragma once

// Menus and pickers that open under a button: an overlay of the window's
// OverlayHost over the page, not modal, that goes when `owner` goes and
// counts as inside it for ClickOutside. Once it closes with the focus inside
// it (an entry picked), the anchor has the focus again.

class QWidget;

namespace vellumo {

enum class DropdownEdge { Left, Right };

// Opens `overlay` `gap` pixels under `anchor`, its left or right edge on
// the anchor's, kept inside the window.
void openDropdown(QWidget* overlay, QWidget* anchor, QWidget* owner, DropdownEdge edge, int gap);

} // namespace vellumo
