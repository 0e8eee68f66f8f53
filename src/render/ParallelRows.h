#pragma once

// Splits the rows of a large image into bands worked on by the thread pool;
// small images stay on the calling thread. The calling thread takes part and
// never waits for work still queued behind busy pool threads, so this is
// safe from a pool thread (a render) however many do it at once.

#include <functional>

namespace vellumo {

// Calls work(firstRow, endRow) for bands covering 0..rows, at most one band
// per pool thread and none smaller than is worth a thread hop; returns when
// all are done. `rowWidth` is the pixels of one row.
void forEachRowBand(int rows, int rowWidth, const std::function<void(int firstRow, int endRow)>& work);

// Calls work(firstRow, endRow) for `bands` equal bands covering 0..rows, on
// the calling thread and on whichever pool threads are free right now; a
// band throwing is rethrown here once all are done.
void forBands(int rows, int bands, const std::function<void(int firstRow, int endRow)>& work);

} // namespace vellumo
