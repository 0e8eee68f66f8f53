/*
 * Text rules for imports that touch no file and no network. fileExtensionOf and
 * isFontFileExtension pick out font files. cleanFamilyName cuts a file or family name down to
 * ASCII letters, digits, blanks and hyphens. importFamilyName then adds a numbered suffix until
 * that name clashes with no built-in face, no interface family and no stored family.
 * googleFontFamilyOf tries a family query parameter, then a specimen path, then a bare name, and
 * decodes the two address forms through decodedName.
 */
#include "fonts/FontImportRules.h"

#include "fonts/BuiltinFonts.h"
#include "fonts/GoogleFontsLoader.h"

#include <QRegularExpression>
#include <QUrl>

namespace vellumo {

namespace {

// ASCII only, so an accented letter such as 'é' counts as one of the other characters and becomes
// part of a blank run in cleanFamilyName.
bool isFamilyChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u' ' || u == u'-';
}

QString collapseBlanks(const QString& text)
{
    // Any run of whitespace, tabs and newlines included, becomes one blank: "  Open \t Sans "
    // gives "Open Sans".
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return QString(text).replace(blanks, QStringLiteral(" ")).trimmed();
}

// A name taken from an address: "+" stands for a blank, then the percent
// escapes are decoded. Nothing when an escape is broken or nothing is left.
std::optional<QString> decodedName(const QString& raw)
{
    // A '%' that is not followed by two hex digits, as in "100%", rejects the whole name instead
    // of leaving it half decoded.
    static const QRegularExpression brokenEscape(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
    if (raw.contains(brokenEscape))
        return std::nullopt;
    // '+' is replaced before decoding, so an escaped plus survives as a real one: "Open+Sans%2B"
    // gives "Open Sans+".
    const QString plus = QString(raw).replace(QLatin1Char('+'), QLatin1Char(' '));
    const QString decoded = QUrl::fromPercentEncoding(plus.toUtf8()).trimmed();
    // Invalid UTF-8 in the escapes decodes to U+FFFD, which is treated as a broken name.
    if (decoded.isEmpty() || decoded.contains(QChar::ReplacementCharacter))
        return std::nullopt;
    return decoded;
}

bool isPlainName(const QString& text)
{
    // Unicode letters and digits pass here, unlike in isFamilyChar; a hyphen, as in "Noto-Sans",
    // makes the text no plain name.
    for (const QChar c : text)
        if (!c.isLetter() && !c.isNumber() && !c.isSpace())
            return false;
    return true;
}

} // namespace

QString fileExtensionOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // The last dot wins, so "a.tar.woff2" gives "woff2", and a name that ends in a dot gives an
    // empty extension.
    return dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
}

bool isFontFileExtension(const QString& extension)
{
    // The comparison ignores case, so "TTF" passes even without the lowering that fileExtensionOf
    // does.
    for (const char* known : FONT_FILE_EXTENSIONS)
        if (extension.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString cleanFamilyName(const QString& name)
{
    // A dot followed by a path ("../../x") is no extension.
    static const QRegularExpression extension(QStringLiteral("\\.[^./\\\\]+$"));
    // "Open Sans.ttf" gives "Open Sans"; "../../x" is kept whole because a slash follows its last
    // dot.
    const QString stem = QString(name).remove(extension);
    QString out;
    bool inRun = false;
    // Each run of other characters, however long, becomes one blank: "Open_Sans!!Bold" gives "Open
    // Sans Bold".
    for (const QChar c : stem) {
        if (isFamilyChar(c)) {
            out.append(c);
            inRun = false;
        } else if (!inRun) {
            out.append(QLatin1Char(' '));
            inRun = true;
        }
    }
    // The run flag does not cover blanks that were already in the name, so doubled blanks are
    // collapsed here.
    static const QRegularExpression blanks(QStringLiteral(" {2,}"));
    out = out.replace(blanks, QStringLiteral(" ")).trimmed();
    return out.isEmpty() ? QStringLiteral("Police") : out;
}

QString importFamilyName(const QString& name, const QStringList& storedFamilies)
{
    const auto taken = [&storedFamilies](const QString& candidate) {
        for (const BuiltinFont& font : BUILTIN_FONTS)
            if (candidate.compare(QString::fromUtf8(font.name.data(), qsizetype(font.name.size())), Qt::CaseInsensitive) == 0)
                return true;
        // The interface's own face: a family of that name would take its place.
        return candidate.compare(QLatin1String(GoogleFontsLoader::INTERFACE_FAMILY), Qt::CaseInsensitive) == 0
            || storedFamilies.contains(candidate, Qt::CaseInsensitive);
    };
    // The numbering starts at 2: with "Roboto" stored, "Roboto.ttf" becomes "Roboto-2", and with
    // "Roboto-2" stored too, it becomes "Roboto-3". Each suffixed candidate is checked again.
    const QString base = cleanFamilyName(name);
    QString candidate = base;
    for (int n = 2; taken(candidate); ++n)
        candidate = base + QLatin1Char('-') + QString::number(n);
    return candidate;
}

std::optional<QString> googleFontFamilyOf(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;

    // The value ends at '&' or ':', so "?family=Open+Sans:wght@400" yields "Open Sans". Once this
    // form matches, a broken value gives nothing and does not fall through to the other forms.
    static const QRegularExpression familyParameter(
        QStringLiteral("[?&]family=([^&:]*)"), QRegularExpression::CaseInsensitiveOption);
    if (const auto m = familyParameter.match(trimmed); m.hasMatch())
        return decodedName(m.captured(1));

    // Tried only when there is no family parameter: "/specimen/Roboto+Mono?x" gives "Roboto Mono".
    static const QRegularExpression specimen(QStringLiteral("/specimen/([^/?#]*)"));
    if (const auto m = specimen.match(trimmed); m.hasMatch())
        return decodedName(m.captured(1));

    static const QRegularExpression webAddress(QStringLiteral("^https?://"), QRegularExpression::CaseInsensitiveOption);
    // A bare name must not be an http(s) address and must hold only letters, digits and blanks, so
    // "fonts.google.com" fails on its dots.
    if (!trimmed.contains(webAddress) && isPlainName(trimmed))
        return collapseBlanks(trimmed);
    return std::nullopt;
}

} // namespace vellumo
