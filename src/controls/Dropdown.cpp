/*
 * Opens an overlay on the anchor's window host as a non-modal dropdown layer, then sizes it and
 * places it under the anchor, inside the host's width.
 */
#include "controls/Dropdown.h"

#include "kit/Layers.h"
#include "kit/OverlayHost.h"

#include <algorithm>

namespace vellumo {

void openDropdown(QWidget* overlay, QWidget* anchor, QWidget* owner, DropdownEdge edge, int gap)
{
    OverlayHost* host = OverlayHost::of(anchor);
    OverlayHost::Options options;
    options.layer = layers::Z_DROPDOWN;
    options.modal = false;
    options.fillWindow = false;
    options.owner = owner;
    options.focusReturn = anchor;
    host->open(overlay, options);
    // The overlay is sized only after it has been opened, and its width is needed for both the
    // right alignment and the clamp.
    overlay->adjustSize();
    const QPoint bottomLeft = host->mapFromGlobal(anchor->mapToGlobal(QPoint(0, anchor->height())));
    int x = edge == DropdownEdge::Left ? bottomLeft.x() : bottomLeft.x() + anchor->width() - overlay->width();
    // If the overlay is wider than the host, max(0, ...) keeps the range valid and pins the
    // overlay to x 0.
    x = std::clamp(x, 0, std::max(0, host->width() - overlay->width()));
    overlay->move(x, bottomLeft.y() + gap);
    overlay->raise();
}

} // namespace vellumo
