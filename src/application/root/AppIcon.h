#pragma once

// The program's icon: a one-colour photo strip, "#1D9E75".

#include <QIcon>

namespace vellumo {

inline constexpr char APP_ICON_RESOURCE[] = ":/icons/vellumo.svg";
inline constexpr char APP_ICON_COLOUR[] = "#1D9E75";

// Drawn from the vector icon at the usual window and task-bar sizes.
QIcon appIcon();

} // namespace vellumo
