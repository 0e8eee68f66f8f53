// The compiled-in translations, checked as a whole: every language has every
// text, with French's placeholders, and every key the code cites exists.

#include "core/Json.h"
#include "kit/I18n.h"
#include "support/Translations.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace vellumo;

namespace {

// The run's translations: only their compiled-in resources are read here.
const I18n& resources()
{
    // Every test here asks this one I18n instance for keys and raw texts, so they check what the
    // program itself loads.
    return test::translations();
}

QSet<QString> placeholders(const QString& text)
{
    // Captures the name inside double braces, with spaces allowed around it: "{{ count }} files"
    // gives {count}. The result is a set, so order and repeats do not matter when two languages
    // are compared.
    static const QRegularExpression re(QStringLiteral(R"(\{\{\s*([^{}\s]+)\s*\}\})"));
    QSet<QString> out;
    for (auto it = re.globalMatch(text); it.hasNext();)
        out.insert(it.next().captured(1));
    return out;
}

QString pluralBase(const QString& key)
{
    // Returns the key without its plural suffix, so "items_one" gives "items"; an empty string
    // marks a key that is not a plural form.
    for (const char* suffix : {"_one", "_other"})
        if (key.endsWith(QLatin1String(suffix)))
            return key.chopped(static_cast<int>(qstrlen(suffix)));
    return {};
}

} // namespace

TEST(TranslationResources, EveryLanguageHasFrenchsKeysAndPlaceholders)
{
    const QStringList french = resources().keys(QStringLiteral("fr"));
    ASSERT_FALSE(french.isEmpty());
    QStringList expected;
    // The languages found in the resources must be exactly the declared list, compared after
    // sorting so their order does not matter.
    for (const auto& l : I18n::LANGUAGES)
        expected << QString::fromLatin1(l.code);
    QStringList found = resources().availableLanguages();
    found.sort();
    expected.sort();
    EXPECT_EQ(found, expected);

    for (const auto& l : I18n::LANGUAGES) {
        const QString lang = QString::fromLatin1(l.code);
        const QStringList keys = resources().keys(lang);
        const QSet<QString> have(keys.cbegin(), keys.cend());
        const QSet<QString> want(french.cbegin(), french.cend());
        // Set differences in both directions: keys French has that this language lacks, and keys
        // only this language has.
        for (const QString& k : want - have)
            ADD_FAILURE() << lang.toStdString() << " lacks " << k.toStdString();
        for (const QString& k : have - want)
            ADD_FAILURE() << lang.toStdString() << " has " << k.toStdString() << ", which French lacks";
        for (const QString& key : keys) {
            // The key came from this language's own list, so its raw text exists.
            const QString text = *resources().rawText(lang, key);
            EXPECT_FALSE(text.trimmed().isEmpty()) << lang.toStdString() << " " << key.toStdString();
            if (auto fr = resources().rawText(QStringLiteral("fr"), key)) {
                // A translated text must use the same placeholder names as the French one,
                // dropping none and adding none.
                EXPECT_EQ(placeholders(text), placeholders(*fr)) << lang.toStdString() << " " << key.toStdString();
            }
        }
    }
}

TEST(TranslationResources, EveryPluralHasBothForms)
{
    for (const auto& l : I18n::LANGUAGES) {
        const QString lang = QString::fromLatin1(l.code);
        const QStringList keys = resources().keys(lang);
        const QSet<QString> all(keys.cbegin(), keys.cend());
        for (const QString& key : keys) {
            const QString base = pluralBase(key);
            if (base.isEmpty())
                continue;
            // For either form found, both _one and _other must exist, and each must display
            // {{count}}.
            EXPECT_TRUE(all.contains(base + QLatin1String("_one")) && all.contains(base + QLatin1String("_other")))
                << lang.toStdString() << " " << key.toStdString();
            EXPECT_TRUE(placeholders(*resources().rawText(lang, key)).contains(QStringLiteral("count")))
                << lang.toStdString() << " " << key.toStdString() << " does not show its count";
        }
    }
}

// A French line must never break between a guillemet and the words it
// holds: inside « … » the space is a non-breaking one.
TEST(TranslationResources, FrenchGuillemetsHoldTheirWordsWithNonBreakingSpaces)
{
    // Matches an opening guillemet not followed by a no-break space (U+00A0 or U+202F), or a
    // closing one not preceded by one.
    static const QRegularExpression loose(QStringLiteral("«(?![\\x{00A0}\\x{202F}])|(?<![\\x{00A0}\\x{202F}])»"));
    int quoted = 0;
    for (const QString& key : resources().keys(QStringLiteral("fr"))) {
        const QString text = *resources().rawText(QStringLiteral("fr"), key);
        if (!text.contains(QChar(0x00AB)) && !text.contains(QChar(0x00BB)))
            continue;
        ++quoted;
        EXPECT_FALSE(loose.match(text).hasMatch()) << key.toStdString() << ": " << text.toStdString();
        // Equal counts of opening and closing guillemets catch an unbalanced quote.
        EXPECT_EQ(text.count(QChar(0x00AB)), text.count(QChar(0x00BB))) << key.toStdString();
    }
    // Fails the test if no French text has guillemets, since every check above would then pass
    // without checking anything.
    EXPECT_GT(quoted, 0);
}

TEST(TranslationResources, EachTopLevelKeyHasOneOwner)
{
    for (const auto& l : I18n::LANGUAGES) {
        // Reads each language's JSON files straight from the resource folder, because the merged
        // keys no longer show which file defined them.
        const QDir dir(QString::fromLatin1(I18n::RESOURCE_ROOT) + QLatin1Char('/') + QLatin1String(l.code));
        QHash<QString, QString> owners;
        for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            // Parsed without a callback and with the last argument false; anything that does not
            // come back as an object fails the next assertion, which names the file.
            const Json tree = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
            ASSERT_TRUE(tree.is_object()) << dir.filePath(name).toStdString() << " is not a JSON object";
            for (auto it = tree.begin(); it != tree.end(); ++it) {
                const QString top = QString::fromStdString(it.key());
                // A top-level key found in two files of one language fails and names both files;
                // owners starts empty for each language.
                EXPECT_FALSE(owners.contains(top)) << l.code << ": \"" << top.toStdString() << "\" in "
                                                   << owners.value(top).toStdString() << " and " << name.toStdString();
                owners.insert(top, name);
            }
        }
    }
}

// Keys are cited as Tr("…") or I18n::t("…"); a literal followed by "+" is
// the prefix of a key built at run time.
TEST(TranslationResources, EveryKeyTheCodeCitesExists)
{
    static const QRegularExpression citation(
        QStringLiteral(R"re((?:\bI18n::t|\bTr)\(\s*"((?:[^"\\]|\\.)*)"\s*(\+)?)re"));
    const QStringList french = resources().keys(QStringLiteral("fr"));
    const QSet<QString> keys(french.cbegin(), french.cend());
    int cited = 0;
    QDirIterator files(QStringLiteral(VELLUMO_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
        QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString source = QString::fromUtf8(file.readAll());
        for (auto it = citation.globalMatch(source); it.hasNext();) {
            const auto m = it.next();
            const QString key = m.captured(1);
            const QString where = QDir(QStringLiteral(VELLUMO_SOURCE_DIR)).relativeFilePath(path);
            ++cited;
            if (!m.captured(2).isEmpty()) {
                const bool some = std::any_of(french.cbegin(), french.cend(), [&](const QString& k) { return k.startsWith(key); });
                EXPECT_TRUE(some) << where.toStdString() << ": no key starts with \"" << key.toStdString() << "\"";
            } else {
                // A plain citation may name a plural by its base, provided both _one and _other
                // exist.
                const bool found = keys.contains(key) || (keys.contains(key + QLatin1String("_one")) && keys.contains(key + QLatin1String("_other")));
                EXPECT_TRUE(found) << where.toStdString() << ": \"" << key.toStdString() << "\" is not in the translations";
            }
        }
    }
    // cited counts every citation across src, so zero means the pattern or the folder matched
    // nothing.
    EXPECT_GT(cited, 0) << "the citation pattern found nothing: was the source folder moved?";
}
