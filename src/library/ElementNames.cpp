/*
 * Builds on-screen names for catalogue elements from the labels of their vocabulary tags, with
 * helpers that take a texture kind from a file name, a descriptive token from a background id, and
 * numbers for repeated names. composeElementName chooses by kind: ornaments get their first tag's
 * label and the id's trailing number. Backgrounds go through a chain of fond, material, colour or
 * motif, and finally the id's token. Other kinds keep their stored name. fondTokenLabel keeps a
 * static set of warned tokens, shared by every call and guarded by a mutex.
 */
#include "library/ElementNames.h"

#include "library/CatalogVocabulary.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>

namespace vellumo {

namespace {

// Empty parts are dropped so no double blanks appear, and only the very first character is
// upper-cased: {"background", "", "blue"} gives "Background blue".
QString joinCapitalised(const QStringList& parts)
{
    QStringList kept;
    for (const QString& p : parts)
        if (!p.isEmpty())
            kept << p;
    QString text = kept.join(QLatin1Char(' '));
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

bool isNeutral(const QString& colour)
{
    // Exact, case-sensitive comparison with NEUTRAL_COLOURS.
    for (const char* n : NEUTRAL_COLOURS)
        if (colour == QLatin1String(n))
            return true;
    return false;
}

// The digits after the id's last "_", when that part is all digits.
QString trailingNumber(const QString& id)
{
    const int cut = id.lastIndexOf(QLatin1Char('_'));
    // "x_07" gives "07"; "a_b12", an id without "_" and one ending in "_" give an empty string.
    if (cut < 0 || cut + 1 >= id.size())
        return {};
    const QString tail = id.mid(cut + 1);
    for (QChar c : tail)
        if (!c.isDigit())
            return {};
    return tail;
}

QString elementNamesFondType(const LibraryElement& element)
{
    // No fond, or a fond that is not an object, gives an empty type.
    if (!element.fond || !element.fond->is_object())
        return {};
    return QString::fromStdString(jsonStringOr(*element.fond, "type", ""));
}

} // namespace

QString textureKindOf(const QString& base)
{
    // completeBaseName drops the folders and the last extension: "dir/p_q_lin_x.png" becomes
    // "p_q_lin_x", whose third part is "lin".
    const QString fileName = QFileInfo(base).completeBaseName();
    const QStringList parts = fileName.split(QLatin1Char('_'));
    if (parts.size() < 3 || parts[2].isEmpty())
        return QStringLiteral("texture");
    return parts[2];
}

QString fondTokenOf(const QString& id, const QString& collectionId)
{
    QString token = id;
    // The collection prefix goes only when followed by "_".
    if (!collectionId.isEmpty() && token.startsWith(collectionId + QLatin1Char('_')))
        token = token.mid(collectionId.size() + 1);
    static const QRegularExpression prefix(QStringLiteral("^(fond_|background_)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression number(QStringLiteral("_\\d+$"));
    // With collection "col", "col_fond_rose_poudre_vertical_3" loses "fond_", then "_3", then
    // "_vertical", and gives "rose poudre"; the number goes first so an orientation before it can
    // go too.
    static const QRegularExpression orientation(QStringLiteral("_?(carre|horizontal|vertical|ecran-h|ecran-v)$"));
    token.remove(prefix);
    token.remove(number);
    token.remove(orientation);
    token.replace(QLatin1Char('_'), QLatin1Char(' '));
    return token.trimmed();
}

QString fondTokenLabel(const QString& token, const QString& language, const Vocabulary& vocabulary)
{
    if (token.isEmpty())
        return {};
    // Vocabulary keys get their label; any other token is returned as it is, with one warning per
    // distinct token per run.
    if (vocabulary.isVocabularyKey(token))
        return vocabulary.tagLabel(token, language);
    // The static set is shared by every thread that names elements, hence the mutex.
    static QMutex mutex;
    static QSet<QString> logged;
    {
        QMutexLocker lock(&mutex);
        if (!logged.contains(token)) {
            logged.insert(token);
            qWarning().noquote() << QStringLiteral(
                "[composeElementName] jeton de fond absent du dico (reste brut, à ajouter côté Tamise) : \"%1\"")
                                        .arg(token);
        }
    }
    return token;
}

QString composeElementName(const LibraryElement& element, const QString& language, const QString& backgroundWord,
    const FondTypeLabeller& fondTypeLabel, const Vocabulary* vocabulary)
{
    // User elements, and every element when the vocabulary is absent or unusable, keep their
    // stored name.
    if (element.isUser() || !vocabulary || !vocabulary->isVocabularyUsable())
        return element.name;
    const Vocabulary& vocab = *vocabulary;
    auto label = [&](const QString& tag) { return vocab.tagLabel(tag, language); };
    auto firstLabel = [&](const QStringList& tags) { return tags.isEmpty() ? QString() : label(tags.first()); };

    if (element.kind == QLatin1String(ELEMENT_KIND_ORNAMENT)) {
        if (element.tags.isEmpty())
            return element.name;
        // An ornament tagged with a label "rose" and id "x_07" is named "Rose 07"; without the
        // number, just "Rose".
        return joinCapitalised({label(element.tags.first()), trailingNumber(element.id)});
    }
    if (element.kind != QLatin1String(ELEMENT_KIND_BACKGROUND))
        return element.name;

    const QString colour = firstLabel(element.color_tags);
    if (element.fond) {
        const QString type = elementNamesFondType(element);
        // "presque-plat" is named with the "uni" label and the first colour, bypassing
        // fondTypeLabel.
        if (type == QLatin1String("presque-plat"))
            return joinCapitalised({backgroundWord, label(QStringLiteral("uni")), colour});
        QString kind = type;
        if (type == QLatin1String("texture"))
            kind = textureKindOf(QString::fromStdString(jsonStringOr(*element.fond, "base", "")));
        // Without a labeller the raw kind is used; either is lower-cased because it sits inside
        // the name.
        const QString kindLabel = fondTypeLabel ? fondTypeLabel(kind) : kind;
        return joinCapitalised({backgroundWord, kindLabel.toLower(), colour});
    }
    if (!element.material_tags.isEmpty()) {
        // The first non-neutral colour tints the name; with only neutral colours there is none.
        QString tint;
        for (const QString& c : element.color_tags)
            if (!isNeutral(c)) {
                tint = label(c);
                break;
            }
        return joinCapitalised({backgroundWord, label(element.material_tags.first()), tint});
    }
    const QString motif = element.tags.isEmpty() ? QString() : element.tags.first();
    const QString firstColour = element.color_tags.isEmpty() ? QString() : element.color_tags.first();
    QString descriptor;
    // Priority: a tartan motif, a non-neutral first colour, any motif, a neutral first colour,
    // then the id's token; only the first colour tag is looked at here.
    if (motif == QLatin1String("tartan"))
        descriptor = label(motif);
    else if (!firstColour.isEmpty() && !isNeutral(firstColour))
        descriptor = label(firstColour);
    else if (!motif.isEmpty())
        descriptor = label(motif);
    else if (!firstColour.isEmpty())
        descriptor = label(firstColour);
    else
        descriptor = fondTokenLabel(fondTokenOf(element.id, element.collection_id.value_or(QString())), language, vocab);
    return joinCapitalised({backgroundWord, descriptor});
}

QStringList numberDuplicateNames(const QStringList& names)
{
    QHash<QString, int> counts;
    for (const QString& n : names)
        ++counts[n];
    QHash<QString, int> seen;
    QStringList out;
    out.reserve(names.size());
    for (const QString& n : names) {
        // Names seen once stay as they are; repeats get two-digit numbers in list order: ["A",
        // "B", "A"] gives ["A 01", "B", "A 02"].
        if (counts.value(n) < 2) {
            out << n;
            continue;
        }
        const int k = ++seen[n];
        out << n + QLatin1Char(' ') + QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0'));
    }
    return out;
}

} // namespace vellumo
