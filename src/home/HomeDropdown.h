#pragma once

// The home screen's dropdowns (menus, the dragged card's picture) open over
// the page in the window's overlay layer, not modal, sized by themselves.

class QWidget;

namespace vellumo {

class OverlayHost;

// Opens `widget` over `page` as a dropdown closed with `owner`; answers the
// host, whose coordinates place it.
OverlayHost* openHomeDropdown(QWidget* page, QWidget* widget, QWidget* owner);

} // namespace vellumo
