/*
 * Tests the I18n class against small JSON translation files that the fixture writes into a scratch
 * folder, one folder per language. Each fixture test builds an I18n over that folder with a
 * LocalStorage kept in the same scratch directory. It then picks a language with changeLanguage
 * and compares what translate returns. The free-standing tests work differently: they check static
 * language detection, the stack of installed instances, and widgets whose text is bound to a key
 * and relabelled on a language change.
 */
#include "support/Translations.h"
#include "kit/I18n.h"
#include "platform/LocalStorage.h"
#include "support/LogCapture.h"
#include "support/ScratchRoot.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vellumo;
using vellumo::test::LogCapture;
using vellumo::test::ScratchRootTest;

namespace {

// Rebuilds the translation tree before every test, so a file added by one test, such as zz.json,
// never reaches another.
class I18nFixture : public ScratchRootTest
{
protected:
    // French holds every key. The other languages hold only some, so missing keys must fall
    // through: en-US has only a, en lacks c, de lacks b, and pt has only the n plural pair.
    void SetUp() override
    {
        root = scratch.path() + QStringLiteral("/i18n");
        // n and m are plural pairs picked by their _one and _other suffixes. "two" mixes a spaced
        // placeholder, an unspaced one and one that no test fills.
        write("fr/frame.json", R"({"a": "fr-a", "b": "fr-b", "c": "fr-c",
            "n_one": "{{count}} fichier", "n_other": "{{count}} fichiers",
            "m_one": "fr un", "m_other": "fr plusieurs",
            "hello": "Bonjour {{name}} !", "two": "{{ a }} et {{b}} et {{missing}}"})");
        // A second French file with a nested object, so the dotted key status.draft has to walk
        // into it and merge with frame.json.
        write("fr/document.json", R"({"status": {"draft": "Brouillon"}})");
        write("en/frame.json", R"({"a": "en-a", "b": "en-b", "n_one": "{{count}} file", "n_other": "{{count}} files"})");
        write("en-US/frame.json", R"({"a": "enUS-a"})");
        write("de/frame.json", R"({"a": "de-a", "n_one": "{{count}} Datei", "n_other": "{{count}} Dateien"})");
        write("pt/frame.json", R"({"n_one": "{{count}} ficheiro", "n_other": "{{count}} ficheiros"})");
    }

    // Paths are relative to the i18n root, for example "fr/zz.json".
    void write(const char* rel, const char* json) const
    {
        scratch.writeFile(root + QLatin1Char('/') + QLatin1String(rel), QByteArray(json));
    }

    QString root;
    // The stored language lives in this test's scratch directory, so what changeLanguage saves
    // cannot leak into other tests.
    LocalStorage storage{scratch.path() + QStringLiteral("/localstorage.ini")};
};

} // namespace

TEST_F(I18nFixture, FallsBackFromRegionToLanguageToFrench)
{
    // Traces: en-US/b misses in en-US and is found in en. en-US/c misses in en-US and en and comes
    // from fr. de-AT has no folder of its own, so de answers a. status.draft exists only in
    // French, even for en.
    const struct { const char* language; const char* key; const char* expected; } cases[] = {
        {"en-US", "a", "enUS-a"},
        {"en-US", "b", "en-b"},
        {"en-US", "c", "fr-c"},
        {"en", "c", "fr-c"},
        {"de", "b", "fr-b"},
        {"de-AT", "a", "de-a"},
        {"fr", "a", "fr-a"},
        {"en", "status.draft", "Brouillon"},
    };
    // One instance is reused for every row, so each changeLanguage has to replace the whole lookup
    // chain left by the row before.
    I18n i18n(root, storage);
    for (const auto& c : cases) {
        i18n.changeLanguage(QString::fromLatin1(c.language));
        EXPECT_EQ(i18n.translate(QString::fromLatin1(c.key)), QString::fromUtf8(c.expected)) << c.language << " " << c.key;
    }
}

TEST_F(I18nFixture, ChoosesPluralFormsByEachLanguagesRule)
{
    // The expected forms show the rules: French takes _one for 0, 1 and 1.5; English and German
    // take it only for 1; pt takes it for 0 and 1. A fractional count prints with a dot.
    const struct { const char* language; double count; const char* expected; } cases[] = {
        {"fr", 0, "0 fichier"},
        {"fr", 1, "1 fichier"},
        {"fr", 1.5, "1.5 fichier"},
        {"fr", 2, "2 fichiers"},
        {"en", 0, "0 files"},
        {"en", 1, "1 file"},
        {"en", 2, "2 files"},
        {"en-US", 1, "1 file"},
        {"de", 0, "0 Dateien"},
        {"de", 1, "1 Datei"},
        {"pt", 0, "0 ficheiro"},
        {"pt", 1, "1 ficheiro"},
        {"pt", 2, "2 ficheiros"},
    };
    I18n i18n(root, storage);
    for (const auto& c : cases) {
        i18n.changeLanguage(QString::fromLatin1(c.language));
        EXPECT_EQ(i18n.translate(QStringLiteral("n"), {{QStringLiteral("count"), c.count}}), QString::fromUtf8(c.expected))
            << c.language << " " << c.count;
    }
    // A plural missing in English comes from French with the French rule: 0 takes _one.
    i18n.changeLanguage(QStringLiteral("en"));
    EXPECT_EQ(i18n.translate(QStringLiteral("m"), {{QStringLiteral("count"), 0}}), QStringLiteral("fr un"));
}

TEST_F(I18nFixture, FillsPlaceholdersWithoutEscaping)
{
    I18n i18n(root, storage);
    // The value goes in exactly as typed: angle brackets, the entity and the quotes are not
    // escaped.
    EXPECT_EQ(i18n.translate(QStringLiteral("hello"), {{QStringLiteral("name"), QStringLiteral("<b>&amp; \"x\"")}}),
        QStringLiteral("Bonjour <b>&amp; \"x\" !"));
    // The spaced {{ a }} still matches. The text put in for b is not scanned again, so its {{a}}
    // stays literal. {{missing}} has no value and is left as written.
    EXPECT_EQ(i18n.translate(QStringLiteral("two"), {{QStringLiteral("a"), 1}, {QStringLiteral("b"), QStringLiteral("{{a}}")}}),
        QStringLiteral("1 et {{a}} et {{missing}}"));
}

TEST_F(I18nFixture, MissingKeyAnswersItsPathWithOneWarning)
{
    I18n i18n(root, storage);
    // The capture starts after construction, so only warnings raised by the lookups below are
    // counted.
    LogCapture log;
    EXPECT_EQ(i18n.translate(QStringLiteral("nulle.part")), QStringLiteral("nulle.part"));
    EXPECT_EQ(i18n.translate(QStringLiteral("nulle.part")), QStringLiteral("nulle.part"));
    // Two lookups of the same missing key give a single warning.
    ASSERT_EQ(log.warnings().size(), 1);
    EXPECT_TRUE(log.warnings().first().contains(QStringLiteral("nulle.part")));
}

TEST_F(I18nFixture, MergesOwnerFilesAndKeepsTheFirstOfADuplicate)
{
    // This file redefines a, which frame.json already has, and adds a nested key. The expectations
    // below require frame's fr-a to win while extra.deep still merges in.
    write("fr/zz.json", R"({"a": "autre", "extra": {"deep": "profond"}})");
    I18n i18n(root, storage);
    LogCapture log;
    EXPECT_EQ(i18n.translate(QStringLiteral("status.draft")), QStringLiteral("Brouillon"));
    EXPECT_EQ(i18n.translate(QStringLiteral("extra.deep")), QStringLiteral("profond"));
    EXPECT_EQ(i18n.translate(QStringLiteral("a")), QStringLiteral("fr-a"));
    // The capture began after the constructor, so the duplicate is reported during these lookups.
    EXPECT_FALSE(log.warnings().isEmpty());
}

TEST(I18nDetection, StoredLanguageThenSystemThenFrench)
{
    // Rows: a stored value wins over the system. A system tag has its underscore turned into a
    // hyphen and its encoding suffix dropped. ja-JP and C fall back to fr. An empty stored value
    // is ignored, a padded one is trimmed, and an unknown one such as xx defers to the system.
    const struct { std::optional<QString> stored; const char* system; const char* expected; } cases[] = {
        {QStringLiteral("en"), "de_DE", "en"},
        {std::nullopt, "de-DE", "de-DE"},
        {std::nullopt, "de_DE.UTF-8", "de-DE"},
        {std::nullopt, "it", "it"},
        {std::nullopt, "ja-JP", "fr"},
        {std::nullopt, "C", "fr"},
        {QString(), "es-ES", "es-ES"},
        {QStringLiteral(" pt "), "en-US", "pt"},
        {QStringLiteral("xx"), "en-US", "en-US"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(I18n::detect(c.stored, QString::fromLatin1(c.system)), QString::fromLatin1(c.expected)) << c.system;
}

TEST_F(I18nFixture, DetectionRemembersTheLanguage)
{
    // Stored before the instance exists, so detectLanguage finds it on its first read.
    storage.setItem(QString::fromLatin1(I18n::STORAGE_KEY), QStringLiteral("it"));
    I18n i18n(root, storage);
    i18n.detectLanguage();
    EXPECT_EQ(i18n.language(), QStringLiteral("it"));
    EXPECT_EQ(i18n.storedLanguage(), QStringLiteral("it"));
}

TEST_F(I18nFixture, ChangingLanguageStoresItAndSignalsOnlyARealChange)
{
    I18n i18n(root, storage);
    QSignalSpy spy(&i18n, &I18n::languageChanged);
    i18n.changeLanguage(QStringLiteral("de"));
    // The same language a second time must neither signal nor count as a change.
    i18n.changeLanguage(QStringLiteral("de"));
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("de"));
    // changeLanguage writes the new language into storage under STORAGE_KEY.
    EXPECT_EQ(storage.getItem(QString::fromLatin1(I18n::STORAGE_KEY)), QStringLiteral("de"));
}

// Translations installed over others (a page root in a test) are current
// until their install ends; then the ones before answer again, and a text
// bound meanwhile no longer follows the gone translations.
TEST(I18nInstall, TheEndOfAnInstallPutsBackTheTranslationsBefore)
{
    test::ScratchRoot scratch;
    // An instance is already installed before this test runs and answers in French. That shared
    // instance is what the rest of the suite sees.
    I18n* outer = I18n::installed();
    ASSERT_TRUE(outer);
    ASSERT_EQ(outer->language(), QStringLiteral("fr"));
    QLabel label;
    {
        LocalStorage innerStorage{scratch.path() + QStringLiteral("/localstorage.ini")};
        // Reads the real resource translations, not the fixture files, which is why the real keys
        // below resolve.
        I18n inner{QString::fromLatin1(I18n::RESOURCE_ROOT), innerStorage};
        // The Install lasts until the end of the block. Its end makes the earlier instance current
        // again (checked at 183).
        const I18n::Install install(inner);
        EXPECT_EQ(I18n::installed(), &inner);
        inner.changeLanguage(QStringLiteral("en"));
        // Bound while inner is current, so the label follows inner's language changes.
        I18n::bindText(&label, Tr("reglages.titre"));
        EXPECT_EQ(label.text(), QStringLiteral("Settings"));
        EXPECT_EQ(I18n::currentLanguage(), QStringLiteral("en"));
        EXPECT_EQ(I18n::currentLocale().language(), QLocale::English);
    }
    EXPECT_EQ(I18n::installed(), outer);
    EXPECT_EQ(I18n::currentLanguage(), QStringLiteral("fr"));
    EXPECT_EQ(I18n::t(QStringLiteral("reglages.titre")), QStringLiteral("Réglages"));
    outer->changeLanguage(QStringLiteral("de"));
    // The label keeps inner's English text: its binding did not move to outer when inner went
    // away.
    EXPECT_EQ(label.text(), QStringLiteral("Settings"));
    // Puts the shared instance back in French for the tests that follow.
    outer->changeLanguage(QStringLiteral("fr"));
}

TEST(I18nBinding, RelabelsOnLanguageChangeAndShowsMarkupAsTyped)
{
    test::ScratchRoot scratch;
    // The shared test instance, so the language is set to fr first, whatever an earlier test left.
    I18n& i18n = test::translations();
    i18n.changeLanguage(QStringLiteral("fr"));

    QWidget owner;
    auto* label = new QLabel(&owner);
    auto* button = new QPushButton(&owner);
    I18n::bindText(label, Tr("reglages.fichiers.dossierChangerCible", {{QStringLiteral("dossier"), QStringLiteral("<b>A&B</b>")}}));
    I18n::bindText(button, Tr("reglages.titre"));
    EXPECT_EQ(label->text(), QStringLiteral("Nouveau dossier : <b>A&B</b>"));
    // Binding switches the label to plain text, so the markup is shown rather than rendered.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(button->text(), QStringLiteral("Réglages"));

    // One language change relabels both bound widgets.
    i18n.changeLanguage(QStringLiteral("en"));
    EXPECT_EQ(label->text(), QStringLiteral("New folder: <b>A&B</b>"));
    EXPECT_EQ(button->text(), QStringLiteral("Settings"));

    // A button shows "&" as typed instead of taking it for a shortcut marker.
    I18n::bindText(button, Tr::plain(QStringLiteral("Noir & blanc")));
    EXPECT_EQ(button->text(), QStringLiteral("Noir && blanc"));
    // Binding again replaced the first binding: the next change keeps the plain text.
    i18n.changeLanguage(QStringLiteral("de"));
    EXPECT_EQ(button->text(), QStringLiteral("Noir && blanc"));
    // Puts the shared instance back in French for the tests that follow.
    i18n.changeLanguage(QStringLiteral("fr"));
}
