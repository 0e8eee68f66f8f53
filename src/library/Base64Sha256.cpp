#include "library/Base64Sha256.h"

#include <array>

namespace vellumo {

namespace {

// The value of each character of the standard base64 alphabet; -1 for any
// other byte ("=" included, which the decoder handles apart).
constexpr std::array<signed char, 256> BASE64_VALUES = [] {
    std::array<signed char, 256> values {};
    values.fill(-1);
    constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return values;
}();

} // namespace

Base64Sha256::Base64Sha256()
    : m_hash(QCryptographicHash::Sha256)
{
}

void Base64Sha256::feed(std::string_view piece)
{
    if (m_failed)
        return;
    for (const char ch : piece) {
        ++m_length;
        if (m_padding > 0) {
            // Padding ends the text: one more "=" at most, then nothing.
            if (ch != '=' || m_padding == 2) {
                m_failed = true;
                return;
            }
            ++m_padding;
            continue;
        }
        const int value = BASE64_VALUES[static_cast<unsigned char>(ch)];
        if (value < 0) {
            if (ch != '=') {
                m_failed = true;
                return;
            }
            m_padding = 1;
            continue;
        }
        m_bits = (m_bits << 6) | quint32(value);
        m_bitCount += 6;
        if (m_bitCount >= 8) {
            m_bitCount -= 8;
            m_out[m_pending++] = char(m_bits >> m_bitCount);
            m_bits &= (1u << m_bitCount) - 1;
            if (m_pending == int(sizeof m_out))
                flush();
        }
    }
}

void Base64Sha256::flush()
{
    m_hash.addData(QByteArrayView(m_out, m_pending));
    m_pending = 0;
}

std::optional<QString> Base64Sha256::finish()
{
    // Padding counts only where it makes the whole text a multiple of four.
    if (m_failed || (m_padding > 0 && m_length % 4 != 0))
        return std::nullopt;
    flush();
    return QString::fromLatin1(m_hash.result().toHex());
}

} // namespace vellumo
