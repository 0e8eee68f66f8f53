#pragma once

// The first render of a run pays for loading the font database, the faces
// and the painting code, and for starting the worker pool's threads. The page
// root pays it once, after the first frame and off the interface thread, so
// that the user's first export or thumbnail is as fast as the next.

#include <QFuture>

namespace vellumo {

// Renders and encodes a small layout (a photo, text in the usual faces, a
// framed photo zone with its shadow, a shape) on the worker pool. Never fails.
QFuture<void> warmRenderer();

} // namespace vellumo
