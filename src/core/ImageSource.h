#pragma once

// An image source: what an image element's `src` (or a photo zone's
// `previewImage`) says, usually a data URL of several megabytes. Sources are
// immutable and shared by pointer between a document, its history, its file
// form, the placement cache and the image cache, so that one image is held
// once.
//
// A base64 data URL is held as its header ("data:image/jpeg;base64,") and
// the bytes its payload encodes, never as text: a picture read from a file
// keeps that file's bytes (QByteArray shares them), and its text is made only
// where it is written, piece by piece (write(), writePayload()). Only a
// payload exactly as an encoder writes it is held so (see
// decodeExactBase64), so the text written back is the text given, byte for
// byte. Anything else (an "asset://" reference, a web address, a text or
// percent-encoded data URL, base64 with blanks) is held as its text.

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vellumo {

class ImageSource;
class JsonWriter;
using ImageSourcePtr = std::shared_ptr<const ImageSource>;

class ImageSource
{
    struct Made
    {
    };

public:
    // As make() reads it.
    explicit ImageSource(std::string text);
    // Made by fromBytes() alone.
    ImageSource(Made, std::string header, QByteArray bytes);

    // A source given as text: a base64 data URL is decoded to its bytes once
    // here, where it enters.
    static ImageSourcePtr make(std::string text);
    // "data:" + mediaType + ";base64," + base64Payload.
    static ImageSourcePtr fromBase64(std::string_view mediaType, std::string_view base64Payload);
    // A picture's bytes as "data:" + mediaType + ";base64," + their encoding:
    // `bytes` are kept as given, shared with whoever else holds them.
    static ImageSourcePtr fromBytes(std::string_view mediaType, QByteArray bytes);

    // Whether the source is held as the bytes of a base64 data URL.
    bool holdsBytes() const { return m_holdsBytes; }
    // Those bytes, shared (empty for a source held as text).
    const QByteArray& bytes() const { return m_bytes; }

    // The length of the text (of the data URL a source held as bytes stands for).
    size_t size() const;
    // The memory the source holds: its text, or its header and bytes.
    size_t heldBytes() const;

    // The whole text. Made anew for a source held as bytes (the size of the
    // picture and a third more): for the few uses that need a string; a
    // writer streams it with write() instead.
    std::string toText() const;
    // Whether the text starts with `prefix` (read from the header alone for
    // a source held as bytes: a prefix longer than it answers false).
    bool startsWith(std::string_view prefix) const;
    // A source held as text: the text itself; empty for one held as bytes.
    std::string_view heldText() const { return m_holdsBytes ? std::string_view() : std::string_view(m_text); }

    // Writes the text as a JSON string value; a payload held as bytes is
    // encoded in pieces of about a megabyte (JsonWriter::setPieceHandler).
    void write(JsonWriter& writer) const;
    // The same for the payload alone (everything after the first comma).
    void writePayload(JsonWriter& writer) const;
    // The length of the payload's text.
    size_t payloadSize() const;

    // A data URL as the file writer accepts it: "data:", a non-empty media
    // type, a comma.
    bool isDataUrl() const { return m_comma != std::string::npos && m_mediaTypeEnd > 5; }
    // A data URL whose header ends in ";base64".
    bool isBase64DataUrl() const { return m_base64; }
    // The media type: text between "data:" and the first ";" or ",".
    std::string_view mediaType() const;
    // Of a source held as text: everything after the first comma. Empty for
    // one held as bytes (read bytes() instead).
    std::string_view textPayload() const;

    // A hash of the source (media header and bytes, or text), computed once.
    std::uint64_t hash() const;

    // The same text (compared as header and bytes for sources held so).
    bool sameText(const ImageSource& other) const;

private:
    void parseHeader();

    // The text of a source held as text; the header, up to and with its
    // comma, of one held as bytes.
    std::string m_text;
    QByteArray m_bytes;
    bool m_holdsBytes = false;
    size_t m_comma = std::string::npos;
    size_t m_mediaTypeEnd = 0;
    bool m_base64 = false;
    mutable std::atomic<std::uint64_t> m_hash{0};
    mutable std::atomic<bool> m_hashed{false};
};

} // namespace vellumo
