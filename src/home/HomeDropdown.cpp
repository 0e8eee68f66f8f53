/*
 * Opens a widget in the page's overlay host on the dropdown layer, non-modal, not filling the
 * window, tied to an owner widget.
 */
#include "home/HomeDropdown.h"

#include "kit/OverlayHost.h"
#include "kit/Layers.h"

namespace vellumo {

OverlayHost* openHomeDropdown(QWidget* page, QWidget* widget, QWidget* owner)
{
    OverlayHost::Options options;
    options.layer = layers::Z_DROPDOWN;
    options.modal = false;
    options.fillWindow = false;
    options.owner = owner;
    OverlayHost* host = OverlayHost::of(page);
    host->open(widget, options);
    return host;
}

} // namespace vellumo
