#pragma once

// An image source: the text of an image element's `src` (or a photo zone's
// `previewImage`), usually a data URL of several megabytes. Sources are
// immutable and shared by pointer between a document, its history, its file
// form and the image cache, so that one image is held once.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vellumo {

class ImageSource;
using ImageSourcePtr = std::shared_ptr<const ImageSource>;

class ImageSource
{
public:
    explicit ImageSource(std::string text);

    static ImageSourcePtr make(std::string text);
    // "data:" + mediaType + ";base64," + base64Payload, built in one allocation.
    static ImageSourcePtr fromBase64(std::string_view mediaType, std::string_view base64Payload);

    const std::string& text() const { return m_text; }
    size_t size() const { return m_text.size(); }

    // A data URL as the file writer accepts it: "data:", a non-empty media
    // type, a comma.
    bool isDataUrl() const { return m_comma != std::string::npos && m_mediaTypeEnd > 5; }
    // A data URL whose header ends in ";base64".
    bool isBase64DataUrl() const { return m_base64; }
    // The media type: text between "data:" and the first ";" or ",".
    std::string_view mediaType() const;
    // Everything after the first comma.
    std::string_view payload() const;

    // A hash of the text, computed once.
    std::uint64_t hash() const;

    bool sameText(const ImageSource& other) const;

private:
    std::string m_text;
    size_t m_comma = std::string::npos;
    size_t m_mediaTypeEnd = 0;
    bool m_base64 = false;
    mutable std::atomic<std::uint64_t> m_hash{0};
    mutable std::atomic<bool> m_hashed{false};
};

} // namespace vellumo
