/*
 * Splits CSS family lists character by character while tracking quotes, and extracts the family
 * list from a font shorthand with a pattern anchored on its pixel size.
 */
#include "fonts/FontFamilyList.h"

#include <QRegularExpression>

namespace vellumo {

namespace {

bool isQuote(QChar c)
{
    return c == QLatin1Char('\'') || c == QLatin1Char('"');
}

} // namespace

QStringList splitFontFamilyList(const QString& fontFamily)
{
    QStringList families;
    QString current;
    QChar quote;
    const auto flush = [&] {
        QString name = current.trimmed();
        // Quotes are stripped only when the first and last characters are the same quote: "'A'"
        // gives A, while "'A" stays as written.
        if (name.size() >= 2 && isQuote(name.front()) && name.back() == name.front())
            name = name.mid(1, name.size() - 2).trimmed();
        if (!name.isEmpty())
            families.append(name);
        current.clear();
    };
    for (const QChar c : fontFamily) {
        // Inside quotes only the matching closing quote matters. In "'A, B', serif" the comma
        // stays in the name, giving "A, B" then serif; an unclosed quote keeps the rest of the
        // text as one entry.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (isQuote(c)) {
            quote = c;
        } else if (c == QLatin1Char(',')) {
            flush();
            continue;
        }
        current.append(c);
    }
    flush();
    return families;
}

QString firstFontFamily(const QString& fontFamily)
{
    // Unlike splitFontFamilyList, this cuts at the first comma even inside quotes: "'A, B', C"
    // gives A.
    QString first = fontFamily.section(QLatin1Char(','), 0, 0).trimmed();
    if (!first.isEmpty() && isQuote(first.front()))
        first.remove(0, 1);
    if (!first.isEmpty() && isQuote(first.back()))
        first.chop(1);
    return first;
}

bool isGenericFontFamily(const QString& family)
{
    static const QStringList generic = {QStringLiteral("serif"), QStringLiteral("sans-serif"),
        QStringLiteral("monospace"), QStringLiteral("cursive"), QStringLiteral("fantasy"), QStringLiteral("system-ui")};
    return generic.contains(family.trimmed(), Qt::CaseInsensitive);
}

QString fontFamilyOfShorthand(const QString& shorthand)
{
    // The size must start the text or follow whitespace, and must be followed by whitespace.
    // "italic bold 40px 'Open Sans'" gives 'Open Sans', ".5px Arial" gives Arial, and "40px/1.2
    // Arial" gives an empty string.
    static const QRegularExpression size(QStringLiteral(R"((?:^|\s)[0-9]*\.?[0-9]+px\s+)"));
    const QRegularExpressionMatch m = size.match(shorthand);
    return m.hasMatch() ? shorthand.mid(m.capturedEnd()).trimmed() : QString();
}

} // namespace vellumo
