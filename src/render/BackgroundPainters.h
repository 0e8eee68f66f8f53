#pragma once

// The patterned backgrounds ("fonds") of a canvas: "presque-plat", "degrade",
// "rayures", "carreaux", "aura" and "texture", as CSS text and as paint.

#include "core/Json.h"
#include "document/Gradient.h"

#include <QPainter>
#include <QRectF>

#include <string>

namespace vellumo {

// Stripes and checks when a fond names no positive count.
inline constexpr double RAYURES_NB_DEFAUT = 8;
inline constexpr double CARREAUX_NB_DEFAUT = 6;
inline constexpr double CARREAUX_ALPHA = 0.55;
inline constexpr double AURA_INTENSITE_DEFAUT = 0.66;
// How far towards white the aura's base is when the fond names none.
inline constexpr double AURA_BASE_ECLAIRCIE = 0.86;

// The gradient of a "degrade" fond: linear at `angle` (absent 90) for the
// mode "linear", else radial at (cx, cy) with `radius` (0.5, 0.45, 0.9).
Gradient fondToGradient(const Json& fond);

// The CSS background of a fond; empty for a type this program does not know.
std::string fondCss(const Json& fond);

// Paints the fond over `box`. A "texture" paints its flat colour: renders
// that have the tinted texture draw it instead. Colours that are not CSS
// colours paint nothing. The painter's state is restored.
void paintFond(QPainter& painter, const Json& fond, const QRectF& box);

} // namespace vellumo
