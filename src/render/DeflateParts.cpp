#include "render/DeflateParts.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vellumo {

namespace {

constexpr size_t WINDOW = 32768;
constexpr size_t MIN_MATCH = 4;      // shorter matches rarely pay for themselves
constexpr size_t MAX_MATCH = 258;
// A match this long is taken without looking for a longer one.
constexpr size_t NICE_MATCH = 32;
constexpr int HASH_BITS = 15;
// Input bytes gathered into one block before its Huffman codes are built:
// codes follow the data closely enough, and headers stay a small cost.
constexpr size_t BLOCK_BYTES = size_t(1) << 18;
constexpr int LITLEN_SYMBOLS = 286;
constexpr int DIST_SYMBOLS = 30;
constexpr int PRECODE_SYMBOLS = 19;
constexpr int END_OF_BLOCK = 256;
constexpr int MAX_CODE_LENGTH = 15;
constexpr int MAX_PRECODE_LENGTH = 7;

constexpr uint16_t LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t DIST_BASE[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t DIST_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block's header gives the precode lengths.
constexpr uint8_t PRECODE_ORDER[PRECODE_SYMBOLS] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct LengthSlots
{
    std::array<uint8_t, MAX_MATCH + 1> slot{};
    constexpr LengthSlots()
    {
        for (int s = 0; s < 29; ++s) {
            const int top = s == 28 ? 258 : LENGTH_BASE[s] + (1 << LENGTH_EXTRA[s]) - 1;
            for (int len = LENGTH_BASE[s]; len <= top && len <= int(MAX_MATCH); ++len)
                slot[size_t(len)] = uint8_t(s);
        }
        slot[258] = 28;
    }
};
constexpr LengthSlots LENGTH_SLOTS;

inline unsigned distSlot(unsigned dist)
{
    if (dist <= 4)
        return dist - 1;
    const unsigned n = 31u - unsigned(__builtin_clz(dist - 1));
    return 2 * n + (((dist - 1) >> (n - 1)) & 1);
}

inline uint32_t load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint64_t load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline uint32_t hash4(uint32_t v)
{
    return (v * 0x9E3779B1u) >> (32 - HASH_BITS);
}

uint32_t reverseBits(uint32_t code, int length)
{
    uint32_t r = 0;
    for (int i = 0; i < length; ++i) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return r;
}

// Code lengths of at most `maxLength` bits for symbols of the given
// frequencies: a minimum-redundancy code, shortened where too long, always
// complete and with at least two codes (some decoders refuse anything else).
void buildLengths(const uint32_t* freq, int n, int maxLength, uint8_t* lengths)
{
    std::memset(lengths, 0, size_t(n));
    // Symbols by ascending frequency, then by symbol.
    uint32_t keys[LITLEN_SYMBOLS];
    int used = 0;
    for (int s = 0; s < n; ++s)
        if (freq[s])
            keys[used++] = (std::min<uint32_t>(freq[s], (1u << 22) - 1) << 9) | uint32_t(s);
    if (used < 2) {
        // One code (or none) still gets a complete two-code set.
        const int only = used ? int(keys[0] & 511) : 0;
        lengths[only] = 1;
        lengths[only == 0 ? 1 : 0] = 1;
        return;
    }
    std::sort(keys, keys + used);

    // Moffat and Katajainen's in-place computation of the depths of a
    // Huffman tree over frequencies sorted in ascending order.
    uint32_t a[LITLEN_SYMBOLS];
    for (int i = 0; i < used; ++i)
        a[i] = keys[i] >> 9;
    {
        int root = 0, leaf = 2;
        a[0] += a[1];
        for (int next = 1; next < used - 1; ++next) {
            if (leaf >= used || a[root] < a[leaf]) {
                a[next] = a[root];
                a[root++] = uint32_t(next);
            } else {
                a[next] = a[leaf++];
            }
            if (leaf >= used || (root < next && a[root] < a[leaf])) {
                a[next] += a[root];
                a[root++] = uint32_t(next);
            } else {
                a[next] += a[leaf++];
            }
        }
        a[used - 2] = 0;
        for (int next = used - 3; next >= 0; --next)
            a[next] = a[a[next]] + 1;
        int avail = 1, usedAtDepth = 0, depth = 0;
        root = used - 2;
        int next = used - 1;
        while (avail > 0) {
            while (root >= 0 && int(a[root]) == depth) {
                ++usedAtDepth;
                --root;
            }
            while (avail > usedAtDepth) {
                a[next--] = uint32_t(depth);
                --avail;
            }
            avail = 2 * usedAtDepth;
            ++depth;
            usedAtDepth = 0;
        }
    }

    // How many codes of each length, deeper ones brought up to the limit;
    // then the Kraft sum brought back to exactly one.
    int count[MAX_CODE_LENGTH + 2] = {};
    for (int i = 0; i < used; ++i)
        ++count[std::min<int>(int(a[i]), maxLength)];
    const uint32_t full = 1u << maxLength;
    uint32_t kraft = 0;
    for (int l = 1; l <= maxLength; ++l)
        kraft += uint32_t(count[l]) << (maxLength - l);
    while (kraft > full) {
        int l = maxLength - 1;
        while (count[l] == 0)
            --l;
        --count[l];
        ++count[l + 1];
        kraft -= 1u << (maxLength - l - 1);
    }
    while (kraft < full) {
        int l = maxLength;
        while (count[l] == 0)
            --l;
        --count[l];
        ++count[l - 1];
        kraft += 1u << (maxLength - l);
    }
    // The least frequent symbols take the longest codes.
    int i = 0;
    for (int l = maxLength; l >= 1; --l)
        for (int c = 0; c < count[l]; ++c)
            lengths[keys[i++] & 511] = uint8_t(l);
}

// Canonical codes for the lengths, bit-reversed for writing least
// significant bit first; each entry is code | length << 16.
void buildCodes(const uint8_t* lengths, int n, uint32_t* codes)
{
    uint32_t count[MAX_CODE_LENGTH + 1] = {};
    for (int s = 0; s < n; ++s)
        ++count[lengths[s]];
    count[0] = 0;
    uint32_t next[MAX_CODE_LENGTH + 1] = {};
    uint32_t code = 0;
    for (int l = 1; l <= MAX_CODE_LENGTH; ++l) {
        code = (code + count[l - 1]) << 1;
        next[l] = code;
    }
    for (int s = 0; s < n; ++s) {
        const int l = lengths[s];
        codes[s] = l ? reverseBits(next[l]++, l) | uint32_t(l) << 16 : 0;
    }
}

// Bits written least significant first into a growing byte buffer.
class BitWriter
{
public:
    // `expected`: the bytes this writer will likely add, reserved at once
    // (memory is only touched as it is written).
    BitWriter(std::vector<uint8_t>& out, size_t expected) : m_out(out), m_pos(out.size())
    {
        if (m_out.capacity() < m_pos + expected)
            m_out.reserve(std::max(m_pos + expected, 2 * m_out.capacity()));
    }

    // Room for at least `bytes` more bytes (and a word's slack).
    void reserve(size_t bytes)
    {
        const size_t need = m_pos + bytes + 16;
        if (need > m_out.size())
            m_out.resize(need);
    }
    // At most 56 bits may be added between two flushes.
    void add(uint64_t bits, unsigned count)
    {
        m_bits |= bits << m_count;
        m_count += count;
    }
    void addCode(uint32_t code) { add(code & 0xFFFF, code >> 16); }
    void flush()
    {
        uint64_t v = m_bits;
        std::memcpy(m_out.data() + m_pos, &v, 8);
        m_pos += m_count >> 3;
        m_bits >>= m_count & ~7u;
        m_count &= 7;
    }
    // Pads to the next byte boundary with zero bits.
    void align()
    {
        flush();
        if (m_count) {
            m_out[m_pos++] = uint8_t(m_bits);
            m_bits = 0;
            m_count = 0;
        }
    }
    void bytes(const uint8_t* p, size_t n)
    {
        std::memcpy(m_out.data() + m_pos, p, n);
        m_pos += n;
    }
    unsigned pendingBits() const { return m_count; }
    void finish() { m_out.resize(m_pos); }

private:
    std::vector<uint8_t>& m_out;
    size_t m_pos;
    uint64_t m_bits = 0;
    unsigned m_count = 0;
};

// A run of literals, then a match (length 0: none, the block's tail).
struct Sequence
{
    uint32_t literals;
    uint16_t length;
    uint16_t dist;
};

struct FixedCodes
{
    uint8_t litlenLengths[288];
    uint8_t distLengths[32];
    uint32_t litlen[288];
    uint32_t dist[32];
    FixedCodes()
    {
        for (int s = 0; s < 288; ++s)
            litlenLengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        std::fill(std::begin(distLengths), std::end(distLengths), uint8_t(5));
        buildCodes(litlenLengths, 288, litlen);
        buildCodes(distLengths, 32, dist);
    }
};

const FixedCodes& fixedCodes()
{
    static const FixedCodes codes;
    return codes;
}

// The tables an encoder keeps from one part to the next: the hash table
// holds two positions per hash of four bytes (newest first, counted from
// the start of the window), the sequences those of the current block.
struct Tables
{
    std::vector<uint32_t> hash = std::vector<uint32_t>(size_t(2) << HASH_BITS);
    std::vector<Sequence> sequences = std::vector<Sequence>(BLOCK_BYTES / MIN_MATCH + MAX_MATCH + 2);
};

// One part's compression.
class Encoder
{
public:
    Encoder(Tables& tables, const uint8_t* data, size_t begin, size_t end, std::vector<uint8_t>& out)
        : m_data(data), m_begin(begin), m_end(end), m_writer(out, (end - begin) / 4 + 64),
          m_table(tables.hash.data()), m_sequences(tables.sequences.data())
    {
        m_windowStart = begin > WINDOW ? begin - WINDOW : 0;
        std::fill(tables.hash.begin(), tables.hash.end(), 0u);
        // The bytes before the part: matches may start there.
        if (begin - m_windowStart >= MIN_MATCH)
            for (size_t p = m_windowStart; p + MIN_MATCH <= begin; ++p)
                remember(m_table, data + p, data + m_windowStart);
    }

    void run(bool last)
    {
        size_t at = m_begin;
        if (at == m_end) {
            if (last) {
                // An empty final block with the fixed codes.
                m_writer.reserve(8);
                m_writer.add(1 | (1 << 1), 3);
                m_writer.addCode(fixedCodes().litlen[END_OF_BLOCK]);
                m_writer.align();
            }
            m_writer.finish();
            return;
        }
        while (at < m_end) {
            const size_t blockEnd = gather(at);
            writeBlock(at, blockEnd, last && blockEnd == m_end);
            at = blockEnd;
        }
        if (!last) {
            // An empty stored block: the byte boundary, no end of stream.
            m_writer.reserve(8);
            m_writer.add(0, 3);
            m_writer.align();
            static const uint8_t empty[4] = {0x00, 0x00, 0xFF, 0xFF};
            m_writer.bytes(empty, 4);
        } else {
            m_writer.align();
        }
        m_writer.finish();
    }

private:
    // Finds the matches of one block from `start`; answers where it ends.
    size_t gather(size_t start)
    {
        std::memset(m_litlenFreq, 0, sizeof m_litlenFreq);
        std::memset(m_distFreq, 0, sizeof m_distFreq);
        m_sequenceCount = 0;
        const uint8_t* const data = m_data;
        const uint8_t* const window = data + m_windowStart;
        const uint8_t* ip = data + start;
        const uint8_t* const end = data + m_end;
        const uint8_t* const blockLimit = data + std::min(m_end, start + BLOCK_BYTES);
        // Where a match may still start (it needs MIN_MATCH bytes).
        const uint8_t* const matchLimit = m_end - start >= MIN_MATCH ? end - MIN_MATCH + 1 : ip;
        const uint8_t* literalStart = ip;
        uint32_t* const table = m_table;

        while (ip < blockLimit && ip < matchLimit) {
            size_t dist = 0;
            size_t length = find(table, ip, window, end, dist);
            const uint8_t* insert = ip + 1;
            if (length) {
                Sequence& s = m_sequences[m_sequenceCount++];
                s.literals = uint32_t(ip - literalStart);
                s.length = uint16_t(length);
                s.dist = uint16_t(dist);
                ++m_litlenFreq[257 + LENGTH_SLOTS.slot[length]];
                ++m_distFreq[distSlot(unsigned(dist))];
                // Positions inside the match: all of a short one; of a
                // long one, the first few and the last few are enough to
                // find what follows.
                const uint8_t* const matchEnd = ip + length;
                const uint8_t* const insertEnd = std::min(matchEnd, matchLimit);
                if (length > 32) {
                    for (const uint8_t* const stop = ip + 4; insert < stop; ++insert)
                        remember(table, insert, window);
                    insert = std::max(insert, matchEnd - 4);
                }
                for (; insert < insertEnd; ++insert)
                    remember(table, insert, window);
                ip = matchEnd;
                literalStart = ip;
            } else {
                ++m_litlenFreq[*ip];
                ++ip;
            }
        }
        // The part's last few bytes cannot start a match.
        if (ip >= matchLimit)
            while (ip < end) {
                ++m_litlenFreq[*ip];
                ++ip;
            }
        Sequence& tail = m_sequences[m_sequenceCount++];
        tail.literals = uint32_t(ip - literalStart);
        tail.length = 0;
        tail.dist = 0;
        m_litlenFreq[END_OF_BLOCK] = 1;
        return size_t(ip - data);
    }

    // The longest match for `ip` among the positions its hash remembers
    // (0 if none), `ip` remembered in turn.
    static size_t find(uint32_t* table, const uint8_t* ip, const uint8_t* window, const uint8_t* end, size_t& dist)
    {
        const uint32_t current = load32(ip);
        uint32_t* const bucket = table + 2 * hash4(current);
        const uint32_t newer = bucket[0], older = bucket[1];
        bucket[0] = uint32_t(ip - window);
        bucket[1] = newer;
        const uint8_t* const first = window + newer;
        size_t length = 0;
        dist = size_t(ip - first);
        if (dist - 1 < WINDOW && load32(first) == current)
            length = extend(ip, first, size_t(end - ip));
        const uint8_t* const second = window + older;
        const size_t secondDist = size_t(ip - second);
        if (secondDist - 1 < WINDOW && length < NICE_MATCH && load32(second) == current) {
            const size_t secondLength = extend(ip, second, size_t(end - ip));
            if (secondLength > length) {
                length = secondLength;
                dist = secondDist;
            }
        }
        return length;
    }

    static void remember(uint32_t* table, const uint8_t* p, const uint8_t* window)
    {
        uint32_t* const bucket = table + 2 * hash4(load32(p));
        bucket[1] = bucket[0];
        bucket[0] = uint32_t(p - window);
    }

    // The length of the match at `ip` with `candidate`, whose first
    // MIN_MATCH bytes are known equal, up to `available` bytes.
    static size_t extend(const uint8_t* ip, const uint8_t* candidate, size_t available)
    {
        const size_t maxLength = std::min(MAX_MATCH, available);
        size_t length = MIN_MATCH;
        while (length + 8 <= maxLength) {
            const uint64_t diff = load64(ip + length) ^ load64(candidate + length);
            if (diff)
                return length + size_t(__builtin_ctzll(diff) >> 3);
            length += 8;
        }
        while (length < maxLength && ip[length] == candidate[length])
            ++length;
        return length;
    }

    // Bits of the symbols with the given code lengths (extra bits included).
    uint64_t symbolBits(const uint8_t* litlenLengths, const uint8_t* distLengths) const
    {
        uint64_t bits = 0;
        for (int s = 0; s < 257; ++s)
            bits += uint64_t(m_litlenFreq[s]) * litlenLengths[s];
        for (int s = 257; s < LITLEN_SYMBOLS; ++s)
            bits += uint64_t(m_litlenFreq[s]) * (litlenLengths[s] + LENGTH_EXTRA[s - 257]);
        for (int s = 0; s < DIST_SYMBOLS; ++s)
            bits += uint64_t(m_distFreq[s]) * (distLengths[s] + DIST_EXTRA[s]);
        return bits;
    }

    struct Header
    {
        int litlenCount = 0;
        int distCount = 0;
        int precodeCount = 0;
        uint8_t precodeLengths[PRECODE_SYMBOLS] = {};
        uint32_t precodeCodes[PRECODE_SYMBOLS] = {};
        // Precode symbol | extra bits << 5.
        uint16_t items[LITLEN_SYMBOLS + DIST_SYMBOLS];
        int itemCount = 0;
        uint64_t bits = 0;
    };

    // The run-length coded code lengths of a dynamic block and their cost.
    void buildHeader(Header& h) const
    {
        h.litlenCount = LITLEN_SYMBOLS;
        while (h.litlenCount > 257 && m_litlenLengths[h.litlenCount - 1] == 0)
            --h.litlenCount;
        h.distCount = DIST_SYMBOLS;
        while (h.distCount > 1 && m_distLengths[h.distCount - 1] == 0)
            --h.distCount;
        uint8_t all[LITLEN_SYMBOLS + DIST_SYMBOLS];
        std::memcpy(all, m_litlenLengths, size_t(h.litlenCount));
        std::memcpy(all + h.litlenCount, m_distLengths, size_t(h.distCount));
        const int total = h.litlenCount + h.distCount;
        uint32_t freq[PRECODE_SYMBOLS] = {};
        h.itemCount = 0;
        for (int i = 0; i < total;) {
            const uint8_t len = all[i];
            int run = 1;
            while (i + run < total && all[i + run] == len)
                ++run;
            i += run;
            if (len == 0) {
                while (run >= 11) {
                    const int n = std::min(run, 138);
                    h.items[h.itemCount++] = uint16_t(18 | (n - 11) << 5);
                    ++freq[18];
                    run -= n;
                }
                if (run >= 3) {
                    h.items[h.itemCount++] = uint16_t(17 | (run - 3) << 5);
                    ++freq[17];
                    run = 0;
                }
            } else {
                h.items[h.itemCount++] = len;
                ++freq[len];
                --run;
                while (run >= 3) {
                    const int n = std::min(run, 6);
                    h.items[h.itemCount++] = uint16_t(16 | (n - 3) << 5);
                    ++freq[16];
                    run -= n;
                }
            }
            while (run-- > 0) {
                h.items[h.itemCount++] = len;
                ++freq[len];
            }
        }
        buildLengths(freq, PRECODE_SYMBOLS, MAX_PRECODE_LENGTH, h.precodeLengths);
        buildCodes(h.precodeLengths, PRECODE_SYMBOLS, h.precodeCodes);
        h.precodeCount = PRECODE_SYMBOLS;
        while (h.precodeCount > 4 && h.precodeLengths[PRECODE_ORDER[h.precodeCount - 1]] == 0)
            --h.precodeCount;
        h.bits = 5 + 5 + 4 + 3 * uint64_t(h.precodeCount);
        for (int s = 0; s < PRECODE_SYMBOLS; ++s)
            h.bits += uint64_t(freq[s]) * (h.precodeLengths[s] + (s == 16 ? 2 : s == 17 ? 3 : s == 18 ? 7 : 0));
    }

    void writeBlock(size_t start, size_t end, bool final)
    {
        buildLengths(m_litlenFreq, LITLEN_SYMBOLS, MAX_CODE_LENGTH, m_litlenLengths);
        buildLengths(m_distFreq, DIST_SYMBOLS, MAX_CODE_LENGTH, m_distLengths);
        Header header;
        buildHeader(header);
        const uint64_t dynamicBits = 3 + header.bits + symbolBits(m_litlenLengths, m_distLengths);
        const FixedCodes& fixed = fixedCodes();
        const uint64_t fixedBits = 3 + symbolBits(fixed.litlenLengths, fixed.distLengths);
        const size_t length = end - start;
        const uint64_t storedBits = (length + 5 * ((length + 65534) / 65535)) * 8 + 7;

        if (storedBits <= dynamicBits && storedBits <= fixedBits) {
            writeStored(start, end, final);
            return;
        }
        m_writer.reserve(size_t(std::min(dynamicBits, fixedBits) / 8) + 16);
        const uint32_t* litlen;
        const uint32_t* dist;
        if (fixedBits <= dynamicBits) {
            m_writer.add(uint32_t(final) | (1 << 1), 3);
            litlen = fixed.litlen;
            dist = fixed.dist;
        } else {
            m_writer.add(uint32_t(final) | (2 << 1), 3);
            buildCodes(m_litlenLengths, LITLEN_SYMBOLS, m_litlenCodes);
            buildCodes(m_distLengths, DIST_SYMBOLS, m_distCodes);
            writeHeader(header);
            litlen = m_litlenCodes;
            dist = m_distCodes;
        }
        writeSymbols(start, litlen, dist);
    }

    void writeHeader(const Header& h)
    {
        m_writer.add(uint32_t(h.litlenCount - 257), 5);
        m_writer.add(uint32_t(h.distCount - 1), 5);
        m_writer.add(uint32_t(h.precodeCount - 4), 4);
        m_writer.flush();
        for (int i = 0; i < h.precodeCount; ++i) {
            m_writer.add(h.precodeLengths[PRECODE_ORDER[i]], 3);
            m_writer.flush();
        }
        for (int i = 0; i < h.itemCount; ++i) {
            const int symbol = h.items[i] & 31;
            m_writer.addCode(h.precodeCodes[symbol]);
            if (symbol >= 16)
                m_writer.add(uint32_t(h.items[i] >> 5), symbol == 16 ? 2 : symbol == 17 ? 3 : 7);
            m_writer.flush();
        }
    }

    void writeSymbols(size_t start, const uint32_t* litlen, const uint32_t* dist)
    {
        const uint8_t* p = m_data + start;
        for (size_t i = 0; i < m_sequenceCount; ++i) {
            const Sequence& s = m_sequences[i];
            const uint8_t* const literalEnd = p + s.literals;
            while (literalEnd - p >= 3) {
                m_writer.addCode(litlen[p[0]]);
                m_writer.addCode(litlen[p[1]]);
                m_writer.addCode(litlen[p[2]]);
                m_writer.flush();
                p += 3;
            }
            while (p < literalEnd) {
                m_writer.addCode(litlen[*p++]);
            }
            m_writer.flush();
            if (s.length) {
                const unsigned ls = LENGTH_SLOTS.slot[s.length];
                m_writer.addCode(litlen[257 + ls]);
                m_writer.add(s.length - LENGTH_BASE[ls], LENGTH_EXTRA[ls]);
                const unsigned ds = distSlot(s.dist);
                m_writer.addCode(dist[ds]);
                m_writer.add(s.dist - DIST_BASE[ds], DIST_EXTRA[ds]);
                m_writer.flush();
                p += s.length;
            }
        }
        m_writer.addCode(litlen[END_OF_BLOCK]);
        m_writer.flush();
    }

    void writeStored(size_t start, size_t end, bool final)
    {
        m_writer.reserve(end - start + 5 * ((end - start) / 65535 + 1) + 8);
        size_t at = start;
        do {
            const size_t n = std::min<size_t>(end - at, 65535);
            const bool lastPiece = at + n == end;
            m_writer.add(uint32_t(final && lastPiece), 3);
            m_writer.align();
            const uint8_t lengths[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)};
            m_writer.bytes(lengths, 4);
            m_writer.bytes(m_data + at, n);
            at += n;
        } while (at < end);
    }

    const uint8_t* m_data;
    size_t m_begin, m_end, m_windowStart = 0;
    BitWriter m_writer;
    uint32_t* m_table;
    Sequence* m_sequences;
    size_t m_sequenceCount = 0;
    uint32_t m_litlenFreq[LITLEN_SYMBOLS];
    uint32_t m_distFreq[DIST_SYMBOLS];
    uint8_t m_litlenLengths[LITLEN_SYMBOLS];
    uint8_t m_distLengths[DIST_SYMBOLS];
    uint32_t m_litlenCodes[LITLEN_SYMBOLS];
    uint32_t m_distCodes[DIST_SYMBOLS];
};

} // namespace

void huffmanCodeLengths(const uint32_t* freq, int count, int maxLength, uint8_t* lengths)
{
    buildLengths(freq, count, maxLength, lengths);
}

struct DeflatePartEncoder::State : Tables
{
};

DeflatePartEncoder::DeflatePartEncoder() : m_state(std::make_unique<State>()) {}

DeflatePartEncoder::~DeflatePartEncoder() = default;

void DeflatePartEncoder::compress(const uint8_t* data, size_t begin, size_t end, bool last, std::vector<uint8_t>& out)
{
    Encoder encoder(*m_state, data, begin, end, out);
    encoder.run(last);
}

uint32_t adler32Combine(uint32_t first, uint32_t second, size_t secondLength)
{
    // A = 1 + sum of the bytes, B = sum of the A after each byte (mod 65521):
    // the second piece's A grows by the first's A - 1, and each of its
    // secondLength B terms by the same.
    constexpr uint64_t MOD = 65521;
    const uint64_t a1 = first & 0xFFFF, b1 = first >> 16;
    const uint64_t a2 = second & 0xFFFF, b2 = second >> 16;
    const uint64_t a = (a1 + a2 + MOD - 1) % MOD;
    const uint64_t b = (b1 + b2 + (secondLength % MOD) * ((a1 + MOD - 1) % MOD)) % MOD;
    return uint32_t(b << 16 | a);
}

} // namespace vellumo
