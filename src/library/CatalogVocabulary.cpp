/*
 * Parses the vocabulary JSON into ordered entries indexed by normalised tag key, plus a list of
 * occasion categories, and answers label, match, axis and alias queries through that index. Every
 * lookup goes through normaliseTagKey, so the key stored by parse and the key computed by find
 * must come from the same function. textForLanguage supplies the language-then-French fallback
 * that tag labels, category labels and the vitrine all share.
 */
#include "library/CatalogVocabulary.h"

#include "core/Json.h"
#include "document/JsonParser.h"

namespace vellumo {

LanguageTexts readLanguageTexts(const Json* object)
{
    LanguageTexts texts;
    if (!jsonIsObject(object))
        return texts;
    // Members that are not strings, such as numbers or nested objects, are dropped silently.
    for (auto it = object->begin(); it != object->end(); ++it)
        if (it.value().is_string())
            texts.insert(QString::fromStdString(it.key()), QString::fromStdString(it.value().get<std::string>()));
    return texts;
}

QString normaliseTagKey(const QString& tag)
{
    // Most tags are plain ASCII: nothing to decompose or drop but dashes
    // and white space.
    bool ascii = true;
    // A single code unit at or above 0x80 sends the whole tag down the Unicode path.
    for (QChar c : tag)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        QString out;
        out.reserve(tag.size());
        for (QChar c : tag) {
            const char16_t u = c.unicode();
            if (u == u'-' || c.isSpace())
                continue;
            // Example: "Grand-Sapin " becomes "grandsapin"; only A to Z are lowered, by adding 32.
            out.append(u >= u'A' && u <= u'Z' ? QChar(u + 32) : c);
        }
        return out;
    }
    // Decomposition splits "ê" into "e" plus U+0302, which the next loop drops, so "Fête" ends as
    // "fete".
    const QString nfd = tag.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(nfd.size());
    for (QChar c : nfd) {
        const char16_t u = c.unicode();
        if (u >= 0x0300 && u <= 0x036F)
            continue;
        // These ligatures have no NFD decomposition, so they are expanded by hand.
        if (u == u'œ' || u == u'Œ')
            out += QStringLiteral("oe");
        else if (u == u'æ' || u == u'Æ')
            out += QStringLiteral("ae");
        else
            out.append(c);
    }
    out = out.toLower();
    QString squeezed;
    squeezed.reserve(out.size());
    // Dashes and white space are removed after lower-casing, giving the same form as the ASCII
    // path.
    for (QChar c : out)
        if (c != QLatin1Char('-') && !c.isSpace())
            squeezed.append(c);
    return squeezed;
}

QString textForLanguage(const LanguageTexts& texts, const QString& language)
{
    // A two-letter lower-case code is used as is; otherwise "en-US" or "EN" is cut and lowered to
    // "en".
    const QString code = language.size() == 2 && language.at(0).isLower() && language.at(1).isLower()
        ? language
        : language.left(2).toLower();
    // An empty text counts as missing, so the French fallback also covers blank translations.
    if (const auto it = texts.constFind(code); it != texts.constEnd() && !it->isEmpty())
        return *it;
    if (const auto it = texts.constFind(QStringLiteral("fr")); it != texts.constEnd() && !it->isEmpty())
        return *it;
    return {};
}

Vocabulary Vocabulary::parse(std::string_view text)
{
    Vocabulary v;
    Json root;
    try {
        root = parseJson(text);
    } catch (const std::exception&) {
        return v;
    }
    if (const Json* keys = jsonFind(root, "cles"); jsonIsArray(keys)) {
        for (const Json& item : *keys) {
            const auto cle = jsonString(item, "cle");
            const Json* libelles = jsonFind(item, "libelles");
            if (!cle || !jsonIsObject(libelles))
                continue;
            VocabularyEntry entry;
            entry.cle = QString::fromStdString(*cle);
            entry.axe = QString::fromStdString(jsonStringOr(item, "axe", ""));
            entry.libelles = readLanguageTexts(libelles);
            const QString key = normaliseTagKey(entry.cle);
            // Keys are deduplicated by normalised form: a later "Coeur" replaces an earlier "cœur"
            // in place, keeping the first one's position in the order.
            if (const auto it = v.m_byKey.constFind(key); it != v.m_byKey.constEnd()) {
                v.m_entries[size_t(*it)] = std::move(entry);
            } else {
                // The index stored is the entry's position before push_back, which keeps m_byKey
                // in step with m_entries.
                v.m_byKey.insert(key, int(v.m_entries.size()));
                v.m_entries.push_back(std::move(entry));
            }
        }
    }
    // Categories are not deduplicated; each valid item is appended in file order, and non-string
    // occasion members are dropped.
    if (const Json* categories = jsonFind(root, "categories_occasions"); jsonIsArray(categories)) {
        for (const Json& item : *categories) {
            const auto id = jsonString(item, "id");
            const Json* libelles = jsonFind(item, "libelles");
            if (!id || !jsonIsObject(libelles))
                continue;
            OccasionCategory category;
            category.id = QString::fromStdString(*id);
            category.libelles = readLanguageTexts(libelles);
            if (const Json* occasions = jsonFind(item, "occasions"); jsonIsArray(occasions))
                for (const Json& o : *occasions)
                    if (o.is_string())
                        category.occasions.append(QString::fromStdString(o.get<std::string>()));
            v.m_categories.push_back(std::move(category));
        }
    }
    return v;
}

const VocabularyEntry* Vocabulary::find(const QString& tag) const
{
    const auto it = m_byKey.constFind(normaliseTagKey(tag));
    // The stored index stays valid because m_entries changes only in parse, where entries are
    // appended or replaced, never removed.
    return it == m_byKey.constEnd() ? nullptr : &m_entries[size_t(*it)];
}

QString Vocabulary::tagLabel(const QString& tag, const QString& language) const
{
    const VocabularyEntry* entry = find(tag);
    if (!entry)
        return tag;
    const QString label = textForLanguage(entry->libelles, language);
    // An unknown tag, or one with no label in the language or in French, is shown as the tag
    // itself.
    return label.isEmpty() ? tag : label;
}

bool Vocabulary::tagMatches(const QString& tag, const QString& text, const QString& language) const
{
    const QString needle = normaliseTagKey(text);
    // An empty needle would be contained in every key, so it matches nothing instead; "- "
    // normalises to empty, for example.
    if (needle.isEmpty())
        return false;
    // Both sides are normalised, so "sap" matches tag "Sapin" and also any tag whose translated
    // label contains it.
    return normaliseTagKey(tag).contains(needle) || normaliseTagKey(tagLabel(tag, language)).contains(needle);
}

std::vector<VocabularyEntry> Vocabulary::vocabularyForAxes(const QStringList& axes) const
{
    std::vector<VocabularyEntry> out;
    // Axis order leads: for axes [occasion, motif], all occasion entries come first, and a
    // repeated axis repeats its entries.
    for (const QString& axe : axes)
        for (const VocabularyEntry& e : m_entries)
            if (e.axe == axe)
                out.push_back(e);
    return out;
}

QStringList Vocabulary::vocabularyKeys() const
{
    QStringList keys;
    keys.reserve(qsizetype(m_entries.size()));
    for (const VocabularyEntry& e : m_entries)
        keys.append(e.cle);
    return keys;
}

bool Vocabulary::isVocabularyKey(const QString& tag) const
{
    return find(tag) != nullptr;
}

QString Vocabulary::resolveTagAlias(const QString& tag) const
{
    static const std::pair<const char*, const char*> aliases[] = {
        {"etoile", "etoiles"}, {"ballon", "ballons"}, {"confetti", "confettis"}};
    const QString key = normaliseTagKey(tag);
    for (const auto& [singular, plural] : aliases) {
        // Comparing normalised keys lets "Étoile" or "ÉTOILE" count as the singular too.
        if (key != QLatin1String(singular))
            continue;
        const QString pluralText = QString::fromLatin1(plural);
        const VocabularyEntry* entry = find(pluralText);
        return entry ? entry->cle : pluralText;
    }
    // Tags that are not aliases come back as given, not normalised.
    return tag;
}

QString categoryLabel(const OccasionCategory& category, const QString& language)
{
    const QString label = textForLanguage(category.libelles, language);
    // A category without a usable label is shown by its id.
    return label.isEmpty() ? category.id : label;
}

} // namespace vellumo
