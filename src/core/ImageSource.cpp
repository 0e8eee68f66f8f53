/*
 * Holds an image source in one of two forms: plain text, or, for a base64 data URL whose payload
 * decodes exactly, its header text plus the decoded bytes. parseHeader records where the comma
 * sits, where the media type ends and whether the header is base64. Both constructors call it, and
 * a source that ends up holding bytes is hashed at once. Every reader (size, toText, write,
 * writePayload, textPayload, sameText) branches on m_holdsBytes, either using the text or
 * re-encoding the bytes. Both forms therefore report, write and compare as the same text.
 */
#include "core/ImageSource.h"

#include "core/Base64.h"
#include "core/JsonWriter.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace vellumo {

namespace {

// Bytes encoded per piece written: a megabyte of text.
constexpr size_t BASE64_PIECE_BYTES = 3 * 256 * 1024;

} // namespace

ImageSource::ImageSource(std::string text)
    : m_text(std::move(text))
{
    parseHeader();
    if (!m_base64)
        return;
    // The payload is everything after the comma. When it does not decode exactly, the whole text
    // stays as it was and the hash waits for its first use.
    std::optional<QByteArray> bytes = decodeExactBase64(std::string_view(m_text).substr(m_comma + 1));
    if (!bytes)
        return;
    m_bytes = std::move(*bytes);
    // Only the header up to and with the comma remains, e.g. "data:image/png;base64,".
    // shrink_to_fit gives back the memory the payload's text took.
    m_text.resize(m_comma + 1);
    m_text.shrink_to_fit();
    m_holdsBytes = true;
    // Hashed here, where the bytes arrive (a worker, most often), rather
    // than at the first lookup of a frame.
    hash();
}

ImageSource::ImageSource(Made, std::string header, QByteArray bytes)
    : m_text(std::move(header))
    , m_bytes(std::move(bytes))
    , m_holdsBytes(true)
{
    parseHeader();
    hash();
}

void ImageSource::parseHeader()
{
    // Anything not starting with "data:" keeps m_comma at npos, so isDataUrl, mediaType,
    // payloadSize and textPayload treat it as plain text.
    if (m_text.compare(0, 5, "data:") != 0)
        return;
    // The header is short; never scan the payload for it.
    const size_t comma = m_text.find(',', 5);
    if (comma == std::string::npos)
        return;
    m_comma = comma;
    const std::string_view header(m_text.data() + 5, comma - 5);
    const size_t semi = header.find(';');
    // For "data:image/png;base64,…" the header is "image/png;base64" and semi is 9, so
    // m_mediaTypeEnd is 14. Without a semicolon the media type runs to the comma.
    m_mediaTypeEnd = 5 + (semi == std::string_view::npos ? header.size() : semi);
    if (header.size() >= 7) {
        std::string tail(header.substr(header.size() - 7));
        std::transform(tail.begin(), tail.end(), tail.begin(),
            [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // The last seven header characters are compared to ";base64" ignoring case, so ";BASE64"
        // counts. "data:;base64," does not, because its media type is empty.
        m_base64 = tail == ";base64" && m_mediaTypeEnd > 5;
    }
}

ImageSourcePtr ImageSource::make(std::string text)
{
    return std::make_shared<const ImageSource>(std::move(text));
}

ImageSourcePtr ImageSource::fromBase64(std::string_view mediaType, std::string_view base64Payload)
{
    // Decoded straight from the payload, without making the text first.
    if (std::optional<QByteArray> bytes = decodeExactBase64(base64Payload))
        return fromBytes(mediaType, std::move(*bytes));
    // A payload that does not decode exactly is joined into the full text, and make() then keeps
    // it as text.
    std::string text;
    text.reserve(5 + mediaType.size() + 8 + base64Payload.size());
    text += "data:";
    text += mediaType;
    text += ";base64,";
    text += base64Payload;
    return make(std::move(text));
}

ImageSourcePtr ImageSource::fromBytes(std::string_view mediaType, QByteArray bytes)
{
    std::string header;
    header.reserve(5 + mediaType.size() + 8);
    header += "data:";
    header += mediaType;
    header += ";base64,";
    auto source = std::make_shared<const ImageSource>(Made(), std::move(header), std::move(bytes));
    // A media type that would read otherwise (empty, or holding a comma)
    // does not make a header of its own: such a text is held as text, as
    // make() would hold it.
    if (source->m_base64 && source->m_comma + 1 == source->m_text.size())
        return source;
    // The bytes are encoded into the whole text once and the temporary source is dropped, so
    // make() chooses this text's form as for any other text.
    std::string text = source->toText();
    source.reset();
    return make(std::move(text));
}

size_t ImageSource::size() const
{
    // For a bytes-held source, the length is the header plus the encoded length of the bytes,
    // computed without encoding them.
    return m_holdsBytes ? m_text.size() + base64Length(size_t(m_bytes.size())) : m_text.size();
}

size_t ImageSource::heldBytes() const
{
    return m_text.size() + size_t(m_bytes.size());
}

size_t ImageSource::payloadSize() const
{
    if (m_comma == std::string::npos)
        return 0;
    // Goes through size(), so a bytes-held source reports the length of the encoded payload, not
    // its byte count.
    return size() - (m_comma + 1);
}

std::string ImageSource::toText() const
{
    if (!m_holdsBytes)
        return m_text;
    std::string text;
    text.reserve(size());
    text += m_text;
    appendBase64(text, m_bytes.constData(), size_t(m_bytes.size()));
    return text;
}

bool ImageSource::startsWith(std::string_view prefix) const
{
    return std::string_view(m_text).substr(0, prefix.size()) == prefix;
}

void ImageSource::write(JsonWriter& writer) const
{
    if (!m_holdsBytes) {
        writer.stringValue(m_text);
        return;
    }
    writer.beginString();
    writer.stringPiece(m_text);
    // Pieces are 786432 bytes, a multiple of three, so every piece but the last encodes to 1048576
    // characters without padding. The pieces join into one continuous base64 text.
    for (qsizetype at = 0; at < m_bytes.size(); at += qsizetype(BASE64_PIECE_BYTES))
        writer.base64Piece(m_bytes.constData() + at, size_t(std::min<qsizetype>(BASE64_PIECE_BYTES, m_bytes.size() - at)));
    writer.endString();
}

void ImageSource::writePayload(JsonWriter& writer) const
{
    if (!m_holdsBytes) {
        writer.stringValue(textPayload());
        return;
    }
    writer.beginString();
    for (qsizetype at = 0; at < m_bytes.size(); at += qsizetype(BASE64_PIECE_BYTES))
        writer.base64Piece(m_bytes.constData() + at, size_t(std::min<qsizetype>(BASE64_PIECE_BYTES, m_bytes.size() - at)));
    writer.endString();
}

std::string_view ImageSource::mediaType() const
{
    if (!isDataUrl())
        return {};
    return std::string_view(m_text).substr(5, m_mediaTypeEnd - 5);
}

std::string_view ImageSource::textPayload() const
{
    // A bytes-held source has no payload text to point into, so it answers empty.
    if (m_comma == std::string::npos || m_holdsBytes)
        return {};
    return std::string_view(m_text).substr(m_comma + 1);
}

std::uint64_t ImageSource::hash() const
{
    // Computed on first use. Two threads may both compute it, but they store the same value, and
    // the release store of m_hashed makes m_hash visible to any reader that sees the flag.
    if (!m_hashed.load(std::memory_order_acquire)) {
        std::uint64_t h = std::hash<std::string_view>{}(m_text);
        // The text hash is multiplied and XORed with the hash of the bytes, so the header and the
        // bytes both contribute.
        if (m_holdsBytes)
            h = h * 0x9E3779B97F4A7C15ull
                ^ std::hash<std::string_view>{}(std::string_view(m_bytes.constData(), size_t(m_bytes.size())));
        m_hash.store(h, std::memory_order_relaxed);
        m_hashed.store(true, std::memory_order_release);
    }
    return m_hash.load(std::memory_order_relaxed);
}

bool ImageSource::sameText(const ImageSource& other) const
{
    if (this == &other)
        return true;
    // A text has one form (see make()): sources held differently differ.
    if (m_holdsBytes != other.m_holdsBytes || m_text.size() != other.m_text.size()
        || m_bytes.size() != other.m_bytes.size() || hash() != other.hash() || m_text != other.m_text)
        return false;
    // Form, sizes, cached hashes and header text have already matched. Bytes sharing one storage
    // are equal without a scan; otherwise they are compared in full.
    return !m_holdsBytes || m_bytes.isSharedWith(other.m_bytes) || m_bytes == other.m_bytes;
}

} // namespace vellumo
