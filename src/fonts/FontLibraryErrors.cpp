/*
 * Builds each import error from a shared prefix and a French text that ends in the file name, text
 * or family involved. It stores the class's NAME, which the fonts dialog uses to tell the errors
 * apart.
 */
#include "fonts/FontLibraryErrors.h"

namespace vellumo {

namespace {

const QString PREFIX = QStringLiteral("[Vellumo:FontLibraryService] ");

} // namespace

FontLibraryError::FontLibraryError(QString name, const QString& message)
    : std::runtime_error(message.toStdString())
    , m_name(std::move(name))
{
}

UnsupportedFontError::UnsupportedFontError(const QString& fileName)
    : FontLibraryError(QString::fromLatin1(NAME), PREFIX + QStringLiteral("Format de police non supporté: ") + fileName)
{
}

InvalidGoogleFontError::InvalidGoogleFontError(const QString& text)
    : FontLibraryError(QString::fromLatin1(NAME), PREFIX + QStringLiteral("URL/nom Google Font invalide: ") + text)
{
}

GoogleFontFetchError::GoogleFontFetchError(const QString& family, const QString& detail)
    : FontLibraryError(QString::fromLatin1(NAME),
          PREFIX + QStringLiteral("Telechargement Google Font « ") + family + QStringLiteral(" » impossible: ") + detail)
{
}

} // namespace vellumo
