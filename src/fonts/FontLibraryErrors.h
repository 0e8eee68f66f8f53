#pragma once

// The failures of an import into the font library, each with the name the
// fonts dialog tells them apart by and a French message for the log.

#include <QString>

#include <stdexcept>

namespace vellumo {

class FontLibraryError : public std::runtime_error
{
public:
    const QString& name() const { return m_name; }
    QString message() const { return QString::fromUtf8(what()); }

protected:
    FontLibraryError(QString name, const QString& message);

private:
    QString m_name;
};

// A file that is no font Qt can read, by its extension or its content.
class UnsupportedFontError : public FontLibraryError
{
public:
    static constexpr const char* NAME = "UnsupportedFontError";
    explicit UnsupportedFontError(const QString& fileName);
};

// A text that names no Google Fonts family.
class InvalidGoogleFontError : public FontLibraryError
{
public:
    static constexpr const char* NAME = "InvalidGoogleFontError";
    explicit InvalidGoogleFontError(const QString& text);
};

// A Google Fonts family that could not be had; `detail` says which step
// failed ("CSS (…) : HTTP 500", "police (…) : …").
class GoogleFontFetchError : public FontLibraryError
{
public:
    static constexpr const char* NAME = "GoogleFontFetchError";
    GoogleFontFetchError(const QString& family, const QString& detail);
};

} // namespace vellumo
