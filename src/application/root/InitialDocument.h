#pragma once

// The document under edit before any project is opened: made once per start,
// named in the language current at that moment.

#include "document/Template.h"

#include <QString>

namespace vellumo {

inline constexpr int INITIAL_CANVAS_WIDTH = 1200;
inline constexpr int INITIAL_CANVAS_HEIGHT = 1800;
inline constexpr char INITIAL_BACKGROUND[] = "#ffffff";

// A new random id, `name`, a 1200 x 1800 white canvas and no elements.
Template makeInitialDocument(const QString& name);

} // namespace vellumo
