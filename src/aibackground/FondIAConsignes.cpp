/*
 * Builds the text prompts from the constant tables. The screen prompt fills two placeholders; a
 * print prompt picks its head by engine id, joins it line by line and appends the trimmed theme.
 */
#include "aibackground/FondIAConsignes.h"

namespace vellumo {

namespace {

QString utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

template <size_t N>
QString joinLines(const std::array<std::string_view, N>& lines)
{
    QStringList out;
    for (std::string_view line : lines)
        out.append(utf8(line));
    return out.join(QLatin1Char('\n'));
}

} // namespace

// Orientation comes from comparing the two sides, and equal sides give "carré". The separator is
// U+00D7, the multiplication sign.
QString descriptionDuFormat(int largeur, int hauteur)
{
    const QString orientation = largeur > hauteur ? QStringLiteral("paysage")
        : hauteur > largeur                       ? QStringLiteral("portrait")
                                                  : QStringLiteral("carré");
    return orientation + QLatin1Char(' ') + QString::number(largeur) + QChar(0x00D7) + QString::number(hauteur);
}

QString construireConsigne(TypeConsigne type, const QString& theme, int largeur, int hauteur, std::string_view moteurId)
{
    const QString t = theme.trimmed();
    if (type == TypeConsigne::Ecran) {
        QString text = utf8(CONSIGNE_ECRAN);
        // The theme goes in last so that braces typed in it are never read as a slot.
        text.replace(QStringLiteral("{format}"), descriptionDuFormat(largeur, hauteur));
        text.replace(QStringLiteral("{theme}"), t);
        return text;
    }
    // Only the id "gpt" gets the covered-zones text; every other id, unknown ones included, gets
    // the windows text. The theme follows the "Theme: " line directly, with no newline.
    const QString head = moteurId == "gpt" ? joinLines(CONSIGNE_MASQUE_RECOUVERT) : joinLines(CONSIGNE_MASQUE_FENETRES);
    return head + t;
}

} // namespace vellumo
