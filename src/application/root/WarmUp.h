#pragma once

// The first render of a run pays for loading the font database, the faces
// and the painting code, and for starting the worker pool's threads. The page
// root pays it once, after the first frame and off the interface thread, so
// that the user's first export or thumbnail is as fast as the next.

#include <QFuture>

class QThread;
class QThreadPool;

namespace vellumo {

// Renders and encodes a small layout (a photo, text in the usual faces, a
// framed photo zone with its shadow, a shape) on `pool`, the renders' pool.
// Never fails.
QFuture<void> warmRenderer(QThreadPool* pool);

// Loads, on a thread of its own, what the start would otherwise load on the
// interface thread before the first frame: the font database (the stand-ins
// of the Windows faces look it up), Qt's image format plugins (the first
// picture any widget reads) and the TLS backend with its certificates (the
// first request, the update check). Each is loaded once per process under
// Qt's own locks, so the interface thread finds it ready or waits for less.
// Never fails. The thread deletes itself once done.
QThread* preloadForStart();

} // namespace vellumo
