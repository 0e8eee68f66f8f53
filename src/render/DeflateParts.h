#pragma once

// A fast deflate encoder whose stream can be cut into parts compressed on
// separate threads. Each part ends on a byte boundary and only the last one
// closes the stream, so the parts written one after another read as a single
// deflate stream (the way parallel gzip tools do it). A part may refer back
// to the 32 KiB before it, so cutting costs next to nothing in size.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vellumo {

// Compresses parts of a raw deflate stream. Keeps its tables from one part to
// the next: a thread compressing several parts reuses one encoder.
class DeflatePartEncoder
{
public:
    DeflatePartEncoder();
    ~DeflatePartEncoder();
    DeflatePartEncoder(const DeflatePartEncoder&) = delete;
    DeflatePartEncoder& operator=(const DeflatePartEncoder&) = delete;

    // Compresses data[begin, end) as one part of the stream and appends it
    // to `out`. Matches may reach into the (at most 32 KiB) bytes before
    // `begin`, which must be the bytes the stream holds there. `last` closes
    // the stream; any other part ends with an empty stored block, byte
    // aligned, so that the next part can follow it. Throws std::bad_alloc
    // when memory runs out.
    void compress(const uint8_t* data, size_t begin, size_t end, bool last, std::vector<uint8_t>& out);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Code lengths of a complete prefix code for symbols of the given
// frequencies, none longer than `maxLength` bits (0 for unused symbols; at
// least two codes, as decoders expect). The encoder's blocks use it.
void huffmanCodeLengths(const uint32_t* freq, int count, int maxLength, uint8_t* lengths);

// The Adler-32 checksum of two pieces of data one after the other, from the
// checksums of each and the length of the second.
uint32_t adler32Combine(uint32_t first, uint32_t second, size_t secondLength);

} // namespace vellumo
