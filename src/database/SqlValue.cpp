/*
 * Converts stored SQL values between integer, real, text and blob the way SQLite coerces them. For
 * text, an exact integer parse is tried first, with the leading decimal number as the fallback.
 * Reals are clamped into the 64-bit integer range instead of being cast out of range. For numeric
 * reads, a blob is read as UTF-8 text. The optional variants only add nullopt for Null and then
 * delegate.
 */
#include "database/SqlValue.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vellumo {

namespace {

// SQLite reads the leading decimal number of a text ("12abc" is 12,
// "abc" and "0x10" are 0).
double leadingNumber(const QString& text)
{
    // Surrounding whitespace is dropped first, so "  12" still reads as 12.
    const QByteArray utf8 = text.trimmed().toUtf8();
    const char* s = utf8.constData();
    qsizetype i = 0;
    const qsizetype n = utf8.size();
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    qsizetype digits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9')
        ++i, ++digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9')
            ++i, ++digits;
    }
    // A lone sign or point has no digits, so "-", "." and "+.e5" all read as 0.
    if (digits == 0)
        return 0.0;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        qsizetype j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-'))
            ++j;
        // The exponent is taken only when a digit follows it, so "3e" and "3e+" stop before the e
        // and read as 3.
        if (j < n && s[j] >= '0' && s[j] <= '9') {
            while (j < n && s[j] >= '0' && s[j] <= '9')
                ++j;
            i = j;
        }
    }
    // strtod reads the C library's decimal separator, which a French or
    // German session makes a comma; SQLite always reads a point.
    QByteArray number(s, i);
    // For example, under a comma locale "1.5" becomes "1,5" before strtod, which then reads 1.5.
    if (const std::lconv* conv = std::localeconv(); conv && conv->decimal_point && *conv->decimal_point
        && QByteArrayView(conv->decimal_point) != ".")
        number.replace('.', conv->decimal_point);
    return std::strtod(number.constData(), nullptr);
}

qint64 toInt64Saturated(double v)
{
    if (std::isnan(v))
        return 0;
    // The literal rounds to 2^63 as a double. Anything at or above it clamps, because casting such
    // a value to qint64 would be undefined.
    if (v >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (v <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(v);
}

} // namespace

qint64 SqlValue::toInteger() const
{
    switch (type()) {
    case Type::Null:
        return 0;
    case Type::Integer:
        return std::get<qint64>(m_value);
    case Type::Real:
        return toInt64Saturated(std::get<double>(m_value));
    case Type::Text: {
        bool ok = false;
        // " 42 " parses exactly. "42abc" and "1e3" fail here and read as 42 and 1000 through
        // leadingNumber. A plain integer text above 2^53 keeps all its digits because it never
        // passes through a double.
        const qint64 exact = std::get<QString>(m_value).trimmed().toLongLong(&ok);
        return ok ? exact : toInt64Saturated(leadingNumber(std::get<QString>(m_value)));
    }
    case Type::Blob:
        return toInt64Saturated(leadingNumber(QString::fromUtf8(std::get<QByteArray>(m_value))));
    }
    return 0;
}

double SqlValue::toReal() const
{
    switch (type()) {
    case Type::Null:
        return 0.0;
    case Type::Integer:
        return static_cast<double>(std::get<qint64>(m_value));
    case Type::Real:
        return std::get<double>(m_value);
    case Type::Text:
        return leadingNumber(std::get<QString>(m_value));
    case Type::Blob:
        return leadingNumber(QString::fromUtf8(std::get<QByteArray>(m_value)));
    }
    return 0.0;
}

QString SqlValue::toText() const
{
    switch (type()) {
    case Type::Null:
        return QString();
    case Type::Integer:
        return QString::number(std::get<qint64>(m_value));
    case Type::Real:
        // Seventeen significant digits let any double round-trip; for example, 0.1 prints as
        // 0.10000000000000001.
        return QString::number(std::get<double>(m_value), 'g', 17);
    case Type::Text:
        return std::get<QString>(m_value);
    case Type::Blob:
        return QString::fromUtf8(std::get<QByteArray>(m_value));
    }
    return QString();
}

QByteArray SqlValue::toBlob() const
{
    if (type() == Type::Blob)
        return std::get<QByteArray>(m_value);
    if (type() == Type::Null)
        return QByteArray();
    // Numbers go through their text form, so integer 7 becomes the single byte "7".
    return toText().toUtf8();
}

std::optional<QString> SqlValue::toOptionalText() const
{
    if (isNull())
        return std::nullopt;
    return toText();
}

std::optional<qint64> SqlValue::toOptionalInteger() const
{
    if (isNull())
        return std::nullopt;
    return toInteger();
}

} // namespace vellumo
