#include "core/ImageSource.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace vellumo {

ImageSource::ImageSource(std::string text)
    : m_text(std::move(text))
{
    if (m_text.compare(0, 5, "data:") != 0)
        return;
    // The header is short; never scan the payload for it.
    const size_t comma = m_text.find(',', 5);
    if (comma == std::string::npos)
        return;
    m_comma = comma;
    const std::string_view header(m_text.data() + 5, comma - 5);
    const size_t semi = header.find(';');
    m_mediaTypeEnd = 5 + (semi == std::string_view::npos ? header.size() : semi);
    if (header.size() >= 7) {
        std::string tail(header.substr(header.size() - 7));
        std::transform(tail.begin(), tail.end(), tail.begin(),
            [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        m_base64 = tail == ";base64" && m_mediaTypeEnd > 5;
    }
}

ImageSourcePtr ImageSource::make(std::string text)
{
    return std::make_shared<const ImageSource>(std::move(text));
}

ImageSourcePtr ImageSource::fromBase64(std::string_view mediaType, std::string_view base64Payload)
{
    std::string text;
    text.reserve(5 + mediaType.size() + 8 + base64Payload.size());
    text += "data:";
    text += mediaType;
    text += ";base64,";
    text += base64Payload;
    return make(std::move(text));
}

std::string_view ImageSource::mediaType() const
{
    if (!isDataUrl())
        return {};
    return std::string_view(m_text).substr(5, m_mediaTypeEnd - 5);
}

std::string_view ImageSource::payload() const
{
    if (m_comma == std::string::npos)
        return {};
    return std::string_view(m_text).substr(m_comma + 1);
}

std::uint64_t ImageSource::hash() const
{
    if (!m_hashed.load(std::memory_order_acquire)) {
        m_hash.store(std::hash<std::string_view>{}(m_text), std::memory_order_relaxed);
        m_hashed.store(true, std::memory_order_release);
    }
    return m_hash.load(std::memory_order_relaxed);
}

bool ImageSource::sameText(const ImageSource& other) const
{
    if (this == &other)
        return true;
    return m_text.size() == other.m_text.size() && hash() == other.hash() && m_text == other.m_text;
}

} // namespace vellumo
