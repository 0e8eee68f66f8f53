#pragma once

// The display texts of the catalogue's collections (vitrine.json): names and
// descriptions per language. A value read once by the catalogue loader.

#include "library/CatalogVocabulary.h"

#include <QHash>
#include <QString>

#include <optional>
#include <string_view>

namespace vellumo {

struct VitrineEntry
{
    LanguageTexts noms;
    LanguageTexts descriptions;
};

class Vitrine
{
public:
    // Never fails: an unreadable file gives no entries.
    static Vitrine parse(std::string_view text);

    const VitrineEntry* entry(const QString& slug) const;
    int size() const { return int(m_entries.size()); }

private:
    QHash<QString, VitrineEntry> m_entries;
};

// The vitrine's name, else the slug with its runs of "-" and "_" as blanks,
// first letter upper-cased (the slug itself when nothing is left).
QString collectionDisplayName(const Vitrine& vitrine, const QString& slug, const QString& language);
std::optional<QString> collectionDescription(const Vitrine& vitrine, const QString& slug, const QString& language);

} // namespace vellumo
