#pragma once

// The catalogue's tag vocabulary (vocabulaire.json): labels of the tag keys
// per language, their axes, and the occasion categories. A value: the
// catalogue loader reads it once and hands it out shared.

#include "core/Json.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <string_view>
#include <vector>

namespace vellumo {

inline constexpr int VOCABULARY_MIN_KEYS = 40;

// NFD, U+0300 to U+036F removed, "œ"/"Œ" as "oe", "æ"/"Æ" as "ae", lower
// case, every run of "-" and white space removed: "Cœur", "coeur" and
// "co-eur" are one key.
QString normaliseTagKey(const QString& tag);

// Texts by language code ("fr", "en", …).
using LanguageTexts = QHash<QString, QString>;

// The text members of a JSON object; none when it is not one.
LanguageTexts readLanguageTexts(const Json* object);

// The text for the first two letters of `language` (lower case), else the
// French one; empty when neither is there.
QString textForLanguage(const LanguageTexts& texts, const QString& language);

struct VocabularyEntry
{
    QString cle;
    QString axe; // "motif", "occasion", …; "" when the file gave no text
    LanguageTexts libelles;
};

struct OccasionCategory
{
    QString id;
    LanguageTexts libelles;
    QStringList occasions;
};

class Vocabulary
{
public:
    // Never fails: a file that is not JSON, or lacks an array, gives no
    // entries for it; entries without a key or labels are skipped.
    static Vocabulary parse(std::string_view text);

    QString tagLabel(const QString& tag, const QString& language) const;
    bool tagMatches(const QString& tag, const QString& text, const QString& language) const;
    // The entries of each axis in turn, each in vocabulary order.
    std::vector<VocabularyEntry> vocabularyForAxes(const QStringList& axes) const;
    QStringList vocabularyKeys() const;
    bool isVocabularyKey(const QString& tag) const;
    int vocabularySize() const { return int(m_entries.size()); }
    bool isVocabularyUsable() const { return vocabularySize() >= VOCABULARY_MIN_KEYS; }
    const std::vector<OccasionCategory>& occasionCategories() const { return m_categories; }
    // "etoile", "ballon" and "confetti" stand for their plurals (the
    // vocabulary's own spelling when it knows them); other tags unchanged.
    QString resolveTagAlias(const QString& tag) const;

private:
    const VocabularyEntry* find(const QString& tag) const;

    std::vector<VocabularyEntry> m_entries;
    QHash<QString, int> m_byKey; // normalised key → index
    std::vector<OccasionCategory> m_categories;
};

QString categoryLabel(const OccasionCategory& category, const QString& language);

} // namespace vellumo
