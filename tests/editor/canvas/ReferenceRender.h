#pragma once

// The layout as renders draw it, at a zoom, to compare the stage with.

#include "document/Template.h"

#include <QImage>

namespace vellumo::test {

QImage referenceRender(const Template& layout, double zoom);

} // namespace vellumo::test
