/*
 * Parses the vitrine JSON into entries keyed by collection slug, then derives display names and
 * descriptions from them. When an entry has no text for the requested language or French, the name
 * falls back to a prettified slug and the description to nothing.
 */
#include "library/CatalogVitrine.h"

#include "core/Json.h"
#include "document/JsonParser.h"

#include <QRegularExpression>

namespace vellumo {

Vitrine Vitrine::parse(std::string_view text)
{
    Vitrine v;
    Json root;
    try {
        root = parseJson(text);
    } catch (const std::exception&) {
        return v;
    }
    // A missing or non-array "collections" also yields no entries, and items without a text slug
    // are skipped.
    const Json* collections = jsonFind(root, "collections");
    if (!jsonIsArray(collections))
        return v;
    for (const Json& item : *collections) {
        const auto slug = jsonString(item, "slug");
        if (!slug)
            continue;
        VitrineEntry entry;
        entry.noms = readLanguageTexts(jsonFind(item, "noms"));
        entry.descriptions = readLanguageTexts(jsonFind(item, "descriptions"));
        // A repeated slug replaces the earlier entry, since QHash::insert overwrites an existing
        // key.
        v.m_entries.insert(QString::fromStdString(*slug), std::move(entry));
    }
    return v;
}

const VitrineEntry* Vitrine::entry(const QString& slug) const
{
    const auto it = m_entries.constFind(slug);
    return it == m_entries.constEnd() ? nullptr : &*it;
}

QString collectionDisplayName(const Vitrine& vitrine, const QString& slug, const QString& language)
{
    if (const VitrineEntry* e = vitrine.entry(slug)) {
        const QString name = textForLanguage(e->noms, language);
        if (!name.isEmpty())
            return name;
    }
    // Fallback example: "fete_des-meres" becomes "fete des meres", then "Fete des meres".
    static const QRegularExpression separators(QStringLiteral("[-_]+"));
    QString name = slug;
    name.replace(separators, QStringLiteral(" "));
    name = name.trimmed();
    // A slug made only of separators, such as "--", trims to empty, so the raw slug is returned.
    if (name.isEmpty())
        return slug;
    return QString(name.at(0)).toUpper() + name.mid(1);
}

std::optional<QString> collectionDescription(const Vitrine& vitrine, const QString& slug, const QString& language)
{
    if (const VitrineEntry* e = vitrine.entry(slug)) {
        const QString text = textForLanguage(e->descriptions, language);
        if (!text.isEmpty())
            return text;
    }
    // An unknown slug and an empty description both count as absent.
    return std::nullopt;
}

} // namespace vellumo
