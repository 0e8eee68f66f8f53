// Loading a template document: a registry without it, a load that never
// ends, and texts the reader must take as they are or refuse.

#include "NewProjectTestSupport.h"

#include "core/Timeouts.h"
#include "document/JsonParser.h"
#include "newproject/TemplateRegistry.h"

#include <QPromise>

#include <gtest/gtest.h>

using namespace vellumo;
using vellumo::test::catalogEntry;
using vellumo::test::settle;
using vellumo::test::TelemetrySpy;

namespace {

// Builds a registry with a single loader, filed under the key that templateRegistryKey gives for
// this entry, so only that entry's load finds it.
TemplateRegistry registryWith(const TemplateCatalogEntry& e, TemplateLoader loader)
{
    return {{templateRegistryKey(e), std::move(loader)}};
}

// The loader hands back the captured text in a future that is already finished, so the load never
// waits on reading.
TemplateLoader answering(QByteArray text)
{
    return [text] { return QtFuture::makeReadyFuture(text); };
}

// Waits for the load to end and turns any thrown error into its message through errorMessage; a
// load that succeeds gives an empty string.
QString builtinFailureOf(QFuture<ProjectFile> f)
{
    try {
        f.waitForFinished();
    } catch (...) {
        return errorMessage(std::current_exception());
    }
    return {};
}

} // namespace

// With an empty registry the future is already finished when loadBuiltinTemplate returns. Its
// message names the entry's file, and no usage event is recorded.
TEST(LoadBuiltinTemplate, UnknownDocumentFailsAtOnceWithoutUsage)
{
    TelemetrySpy spy;
    const TemplateRegistry empty;
    QFuture<ProjectFile> f = loadBuiltinTemplate(catalogEntry("6x9-3photos-D"), {&empty});
    ASSERT_TRUE(f.isFinished());
    EXPECT_EQ(builtinFailureOf(f), QStringLiteral("[templateCatalogService] Template introuvable : 6x9/6x9-3photos-D.vlmdoc"));
    EXPECT_TRUE(spy.events().empty());
}

TEST(LoadBuiltinTemplate, LoadPastItsLimitFailsWithTheFileInTheMessage)
{
    TelemetrySpy spy;
    // The promise is started but never given a value, so the loader's future stays pending until
    // the load's own limit ends it. It is shared so that the lambda and the test both hold it.
    auto never = std::make_shared<QPromise<QByteArray>>();
    never->start();
    const auto& entry = catalogEntry("4x6-1photo-C");
    const TemplateRegistry registry = registryWith(entry, [never] { return never->future(); });
    // The 50 passed with the registry is the limit that shows up as "(50 ms)" in the expected
    // message.
    QFuture<ProjectFile> f = loadBuiltinTemplate(entry, {&registry, 50});
    // settle returns true here because the limit ends the future long before settle's ten-second
    // default.
    ASSERT_TRUE(settle(f));
    try {
        f.waitForFinished();
        FAIL() << "the load should have timed out";
    } catch (const ErreurDelai& e) {
        EXPECT_EQ(e.message(), QStringLiteral("gabarit 4x6/4x6-1photo-C.vlmdoc : trop long (50 ms)"));
    }
    EXPECT_TRUE(spy.events().empty());
    // Ends the pending promise once the test is done with it.
    never->finish();
}

// The documents ship with the program: a newer version, missing sections or
// CR LF line ends are taken as written.
TEST(LoadBuiltinTemplate, CrLfDocumentIsReadAsWrittenAndCounted)
{
    TelemetrySpy spy;
    const auto& entry = catalogEntry("story-A");
    const QByteArray text = "{\r\n  \"format_version\": \"7.2\",\r\n  \"metadata\": {\r\n    \"name\": \"Story\"\r\n"
                            "  },\r\n  \"canvas\": {\r\n    \"width\": 1080,\r\n    \"height\": 1920\r\n  },\r\n"
                            "  \"elements\": [\r\n    {\r\n      \"id\": \"z\",\r\n      \"type\": \"photo_zone\"\r\n"
                            "    }\r\n  ]\r\n}\r\n";
    const TemplateRegistry registry = registryWith(entry, answering(text));
    QFuture<ProjectFile> f = loadBuiltinTemplate(entry, {&registry});
    ASSERT_TRUE(settle(f));
    const ProjectFile doc = f.result();
    EXPECT_EQ(doc.formatVersion, "7.2");
    EXPECT_EQ(jsonString(doc.metadata, "name"), "Story");
    EXPECT_EQ(doc.canvas.height(), 1920);
    ASSERT_EQ(doc.elements.size(), 1u);
    EXPECT_EQ(doc.elements[0].id(), "z");

    // A successful read records exactly one catalogue.use event, whose payload holds the entry id
    // and the kind "template".
    const auto events = spy.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, QStringLiteral("catalogue.use"));
    EXPECT_EQ(events[0].payload, Json::parse(R"({"catalogue_id":"story-A","kind":"template"})"));
}

TEST(LoadBuiltinTemplate, BrokenDocumentIsCountedThenFails)
{
    TelemetrySpy spy;
    const auto& entry = catalogEntry("2x6-3photos-B");
    // The text stops after its first field, so parsing it throws JsonParseError.
    const TemplateRegistry registry = registryWith(entry, answering("{\"format_version\": \"1.0\", "));
    QFuture<ProjectFile> f = loadBuiltinTemplate(entry, {&registry});
    ASSERT_TRUE(settle(f));
    EXPECT_THROW(f.waitForFinished(), JsonParseError);
    // The usage event is still recorded although parsing fails, while the failing loader below
    // records none. So the count follows on the text arriving, not on it parsing.
    ASSERT_EQ(spy.events().size(), 1u);
    EXPECT_EQ(spy.events()[0].payload, Json::parse(R"({"catalogue_id":"2x6-3photos-B","kind":"template"})"));
}

TEST(LoadBuiltinTemplate, LoaderFailurePassesThroughUncounted)
{
    TelemetrySpy spy;
    const auto& entry = catalogEntry("9x6-1photo-A");
    // The loader's future fails at once; its exception reaches the caller with its message
    // unchanged.
    const TemplateRegistry registry = registryWith(entry, [] {
        return QtFuture::makeExceptionalFuture<QByteArray>(
            std::make_exception_ptr(std::runtime_error("lecture refusée")));
    });
    QFuture<ProjectFile> f = loadBuiltinTemplate(entry, {&registry});
    ASSERT_TRUE(settle(f));
    EXPECT_EQ(builtinFailureOf(f), QStringLiteral("lecture refusée"));
    EXPECT_TRUE(spy.events().empty());
}
