/*
 * Tests how a layout's text fonts become load requests and how RenderFonts waits for them before a
 * render. fontRequests and isSystemFontFamily decide which families need loading. RenderFonts then
 * asks a FontLoading object and waits for registered font imports and the font set's ready(); here
 * that object is a fake that records each call and answers with a chosen face count or never
 * settles. Failures come back as ErreurPoliceDuRendu in the returned future, or, under the Tolerer
 * policy, as a fontSubstituted notice and a warning. The fixture tests share one fake, one notice
 * source and one RenderFonts with a short wait limit.
 */
#include "core/Futures.h"
#include "render/RenderFonts.h"

#include "kit/NoticeSignals.h"
#include "support/ScratchRoot.h"

#include "RenderTestSupport.h"

#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// A font set whose answers the test chooses per family: a number of faces,
// a number that changes after the imports, or a load that never settles.
class FakeFontLoading : public FontLoading
{
public:
    // One recorded load: the descriptor and the text it was asked to cover, kept in call order.
    struct Call
    {
        QString descriptor;
        QString text;
    };

    std::map<QString, int> faces;      // by first family; absent: 0
    QStringList neverSettle;           // families whose loads hang
    // Makes ready() hand back a future that never finishes.
    bool readyNeverSettles = false;
    QList<Call> calls;
    int readyCalls = 0;

    // Records the call first. It then answers at once with the face count set for the family, or 0
    // when none is set, or keeps the promise pending for a family listed in neverSettle.
    QFuture<int> load(const QString& descriptor, const QString& text) override
    {
        calls.append({descriptor, text});
        // For example, "normal bold 40px 'Open Sans', sans-serif" gives "'Open Sans'" (after the
        // size, before the comma), then "Open Sans" once the single quotes are removed.
        const QString family = descriptor.section(QStringLiteral("40px "), 1).section(QLatin1Char(','), 0, 0).remove(QLatin1Char('\''));
        auto promise = std::make_shared<QPromise<int>>();
        promise->start();
        if (neverSettle.contains(family)) {
            // The promise is stored so it outlives this call. A QPromise destroyed before
            // finishing cancels and finishes its future, which would end the hang.
            m_hanging.append(promise);
        } else {
            const auto it = faces.find(family);
            promise->addResult(it == faces.end() ? 0 : it->second);
            promise->finish();
        }
        return promise->future();
    }

    QFuture<void> ready() override
    {
        // Counted so tests can check whether RenderFonts reached the wait on the whole font set.
        ++readyCalls;
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        if (readyNeverSettles)
            m_hangingReady.append(promise);
        else
            promise->finish();
        return promise->future();
    }

    // The texts in call order show each step a family went through.
    QStringList texts() const
    {
        QStringList out;
        for (const Call& c : calls)
            out.append(c.text);
        return out;
    }

private:
    QList<std::shared_ptr<QPromise<int>>> m_hanging;
    QList<std::shared_ptr<QPromise<void>>> m_hangingReady;
};

class RenderFontsTest : public ::testing::Test
{
protected:
    // fontSet and notices are declared before fonts, so both exist when RenderFonts is constructed
    // with them.
    RenderFontsTest()
        : fonts(&fontSet, notices)
    {
        // A small limit, so that waits on loads, imports or ready() that never settle still end
        // within settles().
        fonts.setLimits({10});
        // Collects the families named in fontSubstituted notices, so tests can check how often
        // each one is sent.
        QObject::connect(&notices, &NoticeSignals::fontSubstituted, [this](const QString& f) { substituted.append(f); });
    }

    FakeFontLoading fontSet;
    NoticeSignals notices;
    RenderFonts fonts;
    QStringList substituted;
};

// Rethrows the future's failure to read the family from an ErreurPoliceDuRendu. It returns the
// family, "<null>" when the error names none (as for an unfinished font set), or nullopt for any
// other exception.
std::optional<QString> failedFamily(QFuture<void> future)
{
    try {
        std::rethrow_exception(failureOf(future));
    } catch (const ErreurPoliceDuRendu& e) {
        return e.famille().value_or(QStringLiteral("<null>"));
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

// The expected list shows the rules. Duplicate texts of one style merge, and hidden elements still
// count. An empty text asks for "Aa". Elements with no family or an empty one, and non-text
// elements, ask for nothing. Quotes are dropped from the family name, and weight 600 and oblique
// style appear as normal in the descriptor.
TEST(FontRequests, OnePerDistinctStyleWithTheTextsItDraws)
{
    const Template layout = layoutOf(R"([
        {"type":"text","content":"A","fontFamily":"'Open Sans', sans-serif"},
        {"type":"text","content":"B","fontFamily":"'Open Sans', sans-serif","hidden":true},
        {"type":"text","content":"A","fontFamily":"'Open Sans', sans-serif"},
        {"type":"text","content":"Titre","fontFamily":"'Open Sans', sans-serif","fontWeight":"bold"},
        {"type":"text","content":"","fontFamily":"Lobster","fontStyle":"italic"},
        {"type":"text","content":"sans police"},
        {"type":"text","content":"vide","fontFamily":""},
        {"type":"shape","fontFamily":"Pacifico"},
        {"type":"text","content":"x","fontFamily":"\"Great Vibes\"","fontWeight":"600","fontStyle":"oblique"}
    ])");
    const std::vector<FontRequest> expected = {
        {"Open Sans", "normal normal 40px 'Open Sans', sans-serif", "A\nB"},
        {"Open Sans", "normal bold 40px 'Open Sans', sans-serif", "Titre"},
        {"Lobster", "italic normal 40px Lobster", "Aa"},
        {"Great Vibes", "normal normal 40px \"Great Vibes\"", "x"},
    };
    EXPECT_EQ(fontRequests(layout), expected);
}

// Matching ignores case, as georgia and SANS-SERIF show, and needs the whole name: Palatino still
// counts as a loaded family even though Palatino Linotype is installed.
TEST(FontRequests, SystemFamiliesAreTheInstalledFacesAndGenerics)
{
    for (const char* system : {"Arial", "georgia", "Palatino Linotype", "Comic Sans MS", "serif", "SANS-SERIF",
             "monospace", "cursive", "fantasy", "system-ui"})
        EXPECT_TRUE(isSystemFontFamily(QString::fromUtf8(system))) << system;
    for (const char* loaded : {"Roboto", "Open Sans", "Palatino", "Amatic SC", "Segoe UI", ""})
        EXPECT_FALSE(isSystemFontFamily(QString::fromUtf8(loaded))) << loaded;
}

// Every context in CONTEXTES_RENDU maps to Tolerer. The string forms convert both ways, and an
// unknown name gives nullopt.
TEST(RenderFontsPolicy, EveryNamedContextTolerates)
{
    for (const std::string_view contexte : CONTEXTES_RENDU)
        EXPECT_EQ(politiquePolices(contexte), PolitiquePolices::Tolerer) << contexte;
    EXPECT_EQ(toString(PolitiquePolices::Exiger), "exiger");
    EXPECT_EQ(politiquePolicesFromString("tolerer"), PolitiquePolices::Tolerer);
    EXPECT_EQ(politiquePolicesFromString("autre"), std::nullopt);
}

// System families never reach load(), but ready() is still awaited once.
TEST_F(RenderFontsTest, SystemFontsLoadNothingAndOnlyWaitForTheFontSet)
{
    const Template layout = layoutOf(R"([
        {"type":"text","content":"Bonjour","fontFamily":"Arial"},
        {"type":"text","content":"Merci","fontFamily":"Georgia","fontWeight":"bold"}
    ])");
    QFuture<void> done = fonts.ensureFontsLoaded(layout);
    ASSERT_TRUE(settles(done));
    EXPECT_EQ(failureOf(done), nullptr);
    EXPECT_TRUE(fontSet.calls.isEmpty());
    EXPECT_EQ(fontSet.readyCalls, 1);
}

// With a face ready at once, each style is loaded exactly once, with its own text.
TEST_F(RenderFontsTest, AFamilyReadyAtOnceIsLoadedOncePerStyle)
{
    fontSet.faces[QStringLiteral("Open Sans")] = 1;
    const Template layout = layoutOf(R"([
        {"type":"text","content":"Marie & Paul","fontFamily":"'Open Sans', sans-serif"},
        {"type":"text","content":"12 juin","fontFamily":"'Open Sans', sans-serif","fontWeight":"bold"}
    ])");
    QFuture<void> done = fonts.ensureFontsLoaded(layout);
    ASSERT_TRUE(settles(done));
    EXPECT_EQ(failureOf(done), nullptr);
    ASSERT_EQ(fontSet.calls.size(), 2);
    EXPECT_EQ(fontSet.calls[0].descriptor, QStringLiteral("normal normal 40px 'Open Sans', sans-serif"));
    EXPECT_EQ(fontSet.calls[1].descriptor, QStringLiteral("normal bold 40px 'Open Sans', sans-serif"));
    EXPECT_EQ(fontSet.texts(), (QStringList{QStringLiteral("Marie & Paul"), QStringLiteral("12 juin")}));
}

// A family with no faces is asked for its text, then for "Aa" three times. The retry callback runs
// once, and the failure comes before ready() is ever called.
TEST_F(RenderFontsTest, AMissingFamilyGoesThroughEveryStepOnceThenFails)
{
    int retries = 0;
    fonts.registerFontImports(QtFuture::makeReadyFuture(), [&] {
        ++retries;
        return QtFuture::makeReadyFuture();
    });
    QFuture<void> done = fonts.ensureFontsLoaded(layoutOf(R"([{"type":"text","content":"Salut","fontFamily":"Lobster"}])"));
    ASSERT_TRUE(settles(done));
    EXPECT_EQ(failedFamily(done), QStringLiteral("Lobster"));
    EXPECT_EQ(fontSet.texts(), (QStringList{"Salut", "Aa", "Aa", "Aa"}));
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(fontSet.readyCalls, 0);
}

TEST_F(RenderFontsTest, AFamilyThatArrivesWithTheImportsIsLoadedForItsTextAndReady)
{
    fonts.setLimits({60000}); // the test itself ends the wait
    QPromise<void> imports;
    imports.start();
    fonts.registerFontImports(imports.future());
    QFuture<void> done = fonts.ensureFontsLoaded(layoutOf(R"([{"type":"text","content":"Salut","fontFamily":"brand"}])"));
    // Two loads, the text and "Aa", have happened, and the call is now waiting on the imports.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fontSet.calls.size() == 2; }, 5000));
    EXPECT_FALSE(done.isFinished());
    fontSet.faces[QStringLiteral("brand")] = 1;
    // The failure of the imports is ignored; only their end matters. After it, brand has a face
    // and is loaded again for its text.
    imports.setException(std::make_exception_ptr(std::runtime_error("fonts folder unreadable"))); // ignored
    imports.finish();
    ASSERT_TRUE(settles(done));
    EXPECT_EQ(failureOf(done), nullptr);
    EXPECT_EQ(fontSet.texts(), (QStringList{"Salut", "Aa", "Aa", "Salut"}));
}

TEST_F(RenderFontsTest, EveryWaitIsBounded)
{
    // Imports that never end, a retry that fails: still one answer per layout.
    QPromise<void> imports;
    imports.start();
    fonts.registerFontImports(imports.future(), [] {
        return QtFuture::makeExceptionalFuture(std::make_exception_ptr(std::runtime_error("retry failed")));
    });
    // The stalled imports are cut off by the limit, and the failing retry stops the steps after
    // "a" and "Aa".
    QFuture<void> stalled = fonts.ensureFontsLoaded(layoutOf(R"([{"type":"text","content":"a","fontFamily":"Lobster"}])"));
    ASSERT_TRUE(settles(stalled));
    EXPECT_EQ(failedFamily(stalled), QStringLiteral("Lobster"));
    EXPECT_EQ(fontSet.texts(), (QStringList{"a", "Aa"}));

    // A font set that never reports the end of its loading.
    fontSet.readyNeverSettles = true;
    // When ready() never finishes, the failure names no family and reads as "<null>".
    QFuture<void> unfinished = fonts.ensureFontsLoaded(layoutOf(R"([{"type":"text","content":"a","fontFamily":"Arial"}])"));
    ASSERT_TRUE(settles(unfinished));
    EXPECT_EQ(failedFamily(unfinished), QStringLiteral("<null>"));
}

// Under exportPng's policy, Tolerer, two styles of one hanging family give a single notice and a
// warning, and the future still succeeds.
TEST_F(RenderFontsTest, ANeverSettlingFontUnderTolererNotifiesOnceAndRenders)
{
    LogCapture log;
    fontSet.neverSettle = {QStringLiteral("Pacifico")};
    const Template layout = layoutOf(R"([
        {"type":"text","content":"Bienvenue","fontFamily":"Pacifico"},
        {"type":"text","content":"Bienvenue","fontFamily":"Pacifico","fontWeight":"bold"}
    ])");
    QFuture<void> done = fonts.prepareRenderFonts(layout, politiquePolices("exportPng"));
    ASSERT_TRUE(settles(done));
    EXPECT_EQ(failureOf(done), nullptr);
    EXPECT_EQ(substituted, QStringList{QStringLiteral("Pacifico")});
    EXPECT_TRUE(log.warnings().contains(QStringLiteral("[rendu] POLICE_INDISPONIBLE Pacifico"))) << log.warnings().join('\n').toStdString();
}

TEST_F(RenderFontsTest, ANeverSettlingFontUnderExigerFailsWithTheFamily)
{
    fontSet.neverSettle = {QStringLiteral("Pacifico")};
    // Without a policy argument, the hanging family makes the future fail with its name, and no
    // notice is sent.
    QFuture<void> done = fonts.prepareRenderFonts(layoutOf(R"([{"type":"text","content":"x","fontFamily":"Pacifico"}])"));
    ASSERT_TRUE(settles(done));
    EXPECT_EQ(failedFamily(done), QStringLiteral("Pacifico"));
    EXPECT_TRUE(substituted.isEmpty());
}

TEST_F(RenderFontsTest, AnUnfinishedFontSetUnderTolererOnlyLogs)
{
    LogCapture log;
    // An unfinished font set under Tolerer sends no notice and only writes a warning.
    fontSet.readyNeverSettles = true;
    QFuture<void> done = fonts.prepareRenderFonts(layoutOf("[]"), PolitiquePolices::Tolerer);
    ASSERT_TRUE(settles(done));
    EXPECT_EQ(failureOf(done), nullptr);
    EXPECT_TRUE(substituted.isEmpty());
    EXPECT_TRUE(log.warnings().contains(QStringLiteral("[rendu] POLICE_INDISPONIBLE (chargement inachevé)")));
}

TEST(ErreurPoliceDuRendu, MessageIsTheTranslatedTextOfItsKey)
{
    // notReady is built before the translation exists, yet uses it inside the scope, so the
    // message is translated when it is read, not when the error is made.
    const ErreurPoliceDuRendu notReady(std::nullopt);
    {
        const RenderTextTranslation translation([](const QString& key, const QVariantHash& params) {
            return key + QLatin1Char('|') + params.value(QStringLiteral("family")).toString();
        });
        const ErreurPoliceDuRendu missing(QStringLiteral("Lobster"));
        EXPECT_EQ(missing.message(), QStringLiteral("renderFonts.unavailable|Lobster"));
        EXPECT_STREQ(missing.what(), "renderFonts.unavailable|Lobster");
        EXPECT_EQ(missing.code(), QStringLiteral("POLICE_INDISPONIBLE"));
        EXPECT_EQ(notReady.message(), QStringLiteral("renderFonts.notReady|"));
    }
    // The translation's end puts back the one before: none here.
    EXPECT_EQ(notReady.message(), QStringLiteral("renderFonts.notReady"));
}

TEST_F(RenderFontsTest, ARenderOnAWorkerThreadWaitsTheSameWay)
{
    fontSet.neverSettle = {QStringLiteral("Pacifico")};
    const Template layout = layoutOf(R"([{"type":"text","content":"x","fontFamily":"Pacifico"}])");
    // QtConcurrent::run gives a future of the inner future. mapFuture passes the inner one on, so
    // settles waits for the preparation's own result.
    QFuture<void> done = mapFuture(QtConcurrent::run([this, layout] { return fonts.prepareRenderFonts(layout); }),
        [](QFuture<void> inner) { return inner; });
    ASSERT_TRUE(settles(done));
    EXPECT_EQ(failedFamily(done), QStringLiteral("Pacifico"));
}
