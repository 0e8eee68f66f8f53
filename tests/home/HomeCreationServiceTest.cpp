/*
 * Checks that HomeCreationService turns a collection card, a screen or video format, bare
 * dimensions or a built-in layout into a new project, and decides when the editor shows and the
 * dialog closes. Fakes supplies both the collection functions and the hooks. Each fake appends a
 * word to `calls` and records tags, pattern name, opened name and navigation and close counts, so
 * a test can assert both the order of loads and the outcome. Every creation answers a
 * QFuture<bool> that `wait` drives through the event loop. The fake resolver never finishes, so
 * the service must go on without it once resolverLimitMs passes.
 */
#include "home/HomeCreationService.h"

#include "core/Json.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

namespace vellumo {
namespace {

using test::LogCapture;

// The name is the project's only metadata, so the fakes can tell which document was passed where.
ProjectFile named(const std::string& name)
{
    ProjectFile file;
    file.metadata = Json{{"name", name}};
    return file;
}

template <class T>
T wait(QFuture<T> future)
{
    // Runs the event loop for up to five seconds; if the future is still running, the failure is
    // reported and result() goes on waiting for the value.
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 5000));
    return future.result();
}

// The collections and the open project as fakes that record what they were
// asked. Each card and format names its own pattern file.
struct Fakes
{
    // The portrait layout l1. In French its project is expected to be named "Été indien — 10×15"
    // and tagged "_ref:ref-42". With no provenance set, it is re-laid from patrons/portrait.vlmo.
    CollectionCard card{"ete", "l1", {{"fr", "Été indien"}, {"en", "Indian summer"}}, "Ete", "10×15", "ref-42", "", "",
        "patrons/portrait.vlmo"};
    // A layout of another group of the same collection.
    CollectionCard otherGroup{"ete", "l2", {{"fr", "Été indien"}}, "Ete", "15×10", "ref-43", "", "",
        "patrons/paysage.vlmo"};
    // A 1920×1080 screen format, re-laid from its own pattern file.
    CollectionFormat screen{"ete", "screen-landscape", {{"fr", "Été indien"}}, "Ete", 1920, 1080, "screens/ecran.vlmo"};
    // A 1080×1920 video format; its re-laying takes no background resolver.
    CollectionFormat video{"ete", "video-story", {{"fr", "Été indien"}}, "Ete", 1080, 1920, "videos/story.vlmo"};
    // One word per fake call, in the order the service made them.
    QStringList calls;
    // Tags given to the last copy or re-laying.
    QStringList tags;
    // The pattern the last re-laying was given, by its name.
    QString relaidFrom;
    // Whether the last re-laying received a non-null resolver.
    bool resolverSeen = false;
    // Started but never finished by any test, so the resolver future stays pending.
    std::shared_ptr<QPromise<FondResolverPtr>> hangingResolver;
    // When true, both project-opening hooks answer false, as when the user keeps the current
    // project.
    bool keepCurrent = false;
    int navigations = 0;
    int closes = 0;
    // Name passed to newProjectFromTemplate; it stays unchanged if that hook is never called.
    QString opened;

    // The lambdas capture this, so the Fakes must outlive any service built from them.
    CollectionFunctions collections()
    {
        CollectionFunctions f;
        // Only card and otherGroup can be found; any other slug or id gives nullopt, which the
        // service reports as not found.
        f.findCollectionCard = [this](const QString& slug, const QString& id) -> std::optional<CollectionCard> {
            for (const CollectionCard& c : {card, otherGroup}) {
                if (slug == c.slug && id == c.layoutId)
                    return c;
            }
            return std::nullopt;
        };
        f.findCollectionFormat = [this](const QString& slug, const QString& id, bool isVideo) -> std::optional<CollectionFormat> {
            // The flag picks the single format that is searched, so a screen id asked for as a
            // video is not found.
            const CollectionFormat& f = isVideo ? video : screen;
            if (slug == f.slug && id == f.formatId)
                return f;
            return std::nullopt;
        };
        f.loadCollectionMember = [this](const CollectionCard&) {
            calls << "member";
            return QtFuture::makeReadyFuture(named("member"));
        };
        // The pattern document is named after its file.
        f.loadPattern = [this](const QString&, const QString& file) {
            calls << "pattern";
            return QtFuture::makeReadyFuture(named(file.toStdString()));
        };
        f.loadBuiltinTemplate = [this](const CollectionCard&) {
            calls << "layout";
            return QtFuture::makeReadyFuture(named("layout"));
        };
        f.copierDocument = [this](const ProjectFile&, const QString& name, const QStringList& t) {
            calls << "copy";
            tags = t;
            return named(name.toStdString());
        };
        // Each call replaces the promise; start() leaves its future running with no result.
        f.fondResolver = [this](const ProjectFile&) {
            hangingResolver = std::make_shared<QPromise<FondResolverPtr>>();
            hangingResolver->start();
            return hangingResolver->future();
        };
        // Shared by all three re-laying functions. It reads the pattern's "name", which
        // loadPattern set to the pattern's file path.
        const auto relaid = [this](const ProjectFile& pattern, const QString& name, const QStringList& t,
                                const FondResolverPtr& resolver) {
            calls << "relaid";
            tags = t;
            relaidFrom = QString::fromStdString(jsonStringOr(pattern.metadata, "name", ""));
            resolverSeen = resolver != nullptr;
            return QtFuture::makeReadyFuture(named(name.toStdString()));
        };
        f.declinerSurGabarit = [relaid](const ProjectFile& pattern, const ProjectFile&, const QString& name,
                                   const QStringList& t, const FondResolverPtr& resolver) {
            return relaid(pattern, name, t, resolver);
        };
        f.declinerEnEcran = [relaid](const ProjectFile& pattern, double, double, const QString& name,
                                const QStringList& t, const FondResolverPtr& resolver) {
            return relaid(pattern, name, t, resolver);
        };
        // The video re-laying always records a null resolver.
        f.declinerEnVideo = [relaid](const ProjectFile& pattern, double, double, const QString& name,
                                const QStringList& t) { return relaid(pattern, name, t, nullptr); };
        return f;
    }

    HomeCreationService::Hooks hooks()
    {
        HomeCreationService::Hooks h;
        h.newProject = [this](double, double, bool, ContentType) { return QtFuture::makeReadyFuture(!keepCurrent); };
        h.newProjectFromTemplate = [this](const ProjectFile&, const QString& name) {
            opened = name;
            return QtFuture::makeReadyFuture(!keepCurrent);
        };
        h.navigateToEditor = [this] { ++navigations; };
        h.closeDialog = [this] { ++closes; };
        h.language = [] { return QStringLiteral("fr"); };
        // A short limit, so giving up on the hanging resolver costs the tests only 20 ms.
        h.resolverLimitMs = 20;
        return h;
    }
};

// A card with provenance "realise" and a member path is loaded as a member and copied, never
// re-laid from a pattern.
TEST(HomeCreationServiceTest, AFinishedMemberIsCopiedWithItsReferenceTag)
{
    Fakes fakes;
    fakes.card.provenance = QStringLiteral("realise");
    fakes.card.memberPath = QStringLiteral("members/ete-l1.vlmo");
    HomeCreationService service(fakes.collections(), fakes.hooks());
    LogCapture log;
    EXPECT_TRUE(wait(service.creerDepuisCollection("ete", "l1")));
    EXPECT_EQ(fakes.calls, (QStringList{"member", "copy"}));
    EXPECT_EQ(fakes.tags, QStringList{"_ref:ref-42"});
    EXPECT_EQ(fakes.opened, QStringLiteral("Été indien — 10×15"));
    EXPECT_EQ(fakes.navigations, 1);
    EXPECT_EQ(fakes.closes, 1);
    EXPECT_EQ(log.count(QStringLiteral("[creation] CREATION_DUREES lecture")), 1);
}

// A default card loads its pattern, then its layout, and is re-laid with no resolver because the
// pending one passes the 20 ms limit.
TEST(HomeCreationServiceTest, AResolverThatNeverAnswersIsGivenUp)
{
    Fakes fakes;
    HomeCreationService service(fakes.collections(), fakes.hooks());
    LogCapture log;
    EXPECT_TRUE(wait(service.creerDepuisCollection("ete", "l1")));
    EXPECT_EQ(fakes.calls, (QStringList{"pattern", "layout", "relaid"}));
    EXPECT_FALSE(fakes.resolverSeen);
    EXPECT_EQ(fakes.tags, QStringList{"_ref:ref-42"});
    EXPECT_EQ(log.count(QStringLiteral("[HomePage] préparation du fond")), 1);
}

// Unknown ids answer false and log one message per kind. A pattern that fails to load answers
// false and never reaches the editor.
TEST(HomeCreationServiceTest, MissingCardsFailuresAndKeptProjects)
{
    Fakes fakes;
    HomeCreationService service(fakes.collections(), fakes.hooks());
    LogCapture log;
    EXPECT_FALSE(wait(service.creerDepuisCollection("ete", "nope")));
    EXPECT_EQ(log.count(QStringLiteral("[HomePage] déclinaison collection introuvable")), 1);
    EXPECT_FALSE(wait(service.creerEcranDeCollection("ete", "nope")));
    EXPECT_EQ(log.count(QStringLiteral("[HomePage] écran de collection introuvable")), 1);

    // Copies the fake functions with only loadPattern replaced; the other fakes still record into
    // the same Fakes.
    auto failing = fakes.collections();
    failing.loadPattern = [](const QString&, const QString&) -> QFuture<ProjectFile> {
        return QtFuture::makeExceptionalFuture<ProjectFile>(std::make_exception_ptr(std::runtime_error("illisible")));
    };
    HomeCreationService broken(failing, fakes.hooks());
    EXPECT_FALSE(wait(broken.creerDepuisCollection("ete", "l1")));
    EXPECT_EQ(log.count(QStringLiteral("[HomePage] création depuis collection échouée")), 1);
    EXPECT_EQ(fakes.navigations, 0);

    // The user keeps the current project: the editor still shows, with it.
    fakes.keepCurrent = true;
    // Creating from dimensions answers false when the current project is kept, yet navigations
    // still goes from 0 to 1.
    EXPECT_FALSE(wait(service.creerAuxDimensions(1200, 1800, false, ContentType::Layout)));
    EXPECT_EQ(fakes.navigations, 1);
    // A collection design the user declines still answers true, and stays home.
    EXPECT_TRUE(wait(service.creerDepuisCollection("ete", "l1")));
    EXPECT_EQ(fakes.navigations, 1);
    EXPECT_EQ(fakes.closes, 0);
}

TEST(HomeCreationServiceTest, EachDesignIsReLaidFromItsOwnPattern)
{
    // One pattern per group of layouts and one per screen or video format:
    // a design made from another group's pattern would have the wrong
    // proportions.
    struct Case
    {
        const char* name;
        std::function<QFuture<bool>(HomeCreationService&)> create;
        const char* pattern;
        const char* projectName;
        const char* tag;
    };
    // Cards name their project after their size, screens after "écran" and videos after "vidéo".
    // Layouts take the card's reference as tag, formats their format id.
    const Case cases[] = {
        {"portrait group", [](HomeCreationService& s) { return s.creerDepuisCollection("ete", "l1"); },
            "patrons/portrait.vlmo", "Été indien — 10×15", "_ref:ref-42"},
        {"landscape group", [](HomeCreationService& s) { return s.creerDepuisCollection("ete", "l2"); },
            "patrons/paysage.vlmo", "Été indien — 15×10", "_ref:ref-43"},
        {"screen", [](HomeCreationService& s) { return s.creerEcranDeCollection("ete", "screen-landscape"); },
            "screens/ecran.vlmo", "Été indien — écran", "_ref:screen-landscape"},
        {"video", [](HomeCreationService& s) { return s.creerVideoDeCollection("ete", "video-story"); },
            "videos/story.vlmo", "Été indien — vidéo", "_ref:video-story"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Fakes and service per case, so one case's records cannot satisfy the next.
        Fakes fakes;
        HomeCreationService service(fakes.collections(), fakes.hooks());
        EXPECT_TRUE(wait(c.create(service)));
        EXPECT_EQ(fakes.relaidFrom, QString::fromUtf8(c.pattern));
        EXPECT_EQ(fakes.opened, QString::fromUtf8(c.projectName));
        EXPECT_EQ(fakes.tags, QStringList{QString::fromUtf8(c.tag)});
        EXPECT_EQ(fakes.closes, 1);
    }
}

TEST(HomeCreationServiceTest, ADeclinedLayoutWhoseGroupHasNoPatternFails)
{
    Fakes fakes;
    // With no pattern file, creation fails before any load, so calls stays empty.
    fakes.card.pattern.clear();
    HomeCreationService service(fakes.collections(), fakes.hooks());
    LogCapture log;
    EXPECT_FALSE(wait(service.creerDepuisCollection("ete", "l1")));
    EXPECT_TRUE(fakes.calls.isEmpty());
    EXPECT_EQ(log.count(QStringLiteral("[HomePage] création depuis collection échouée")), 1);
    EXPECT_EQ(fakes.closes, 0);
}

TEST(HomeCreationServiceTest, ABuiltInLayoutTakesTheDefaultName)
{
    Fakes fakes;
    // Seeded so the expected empty name proves the hook was called with an empty name rather than
    // not called.
    fakes.opened = QStringLiteral("untouched");
    HomeCreationService service(fakes.collections(), fakes.hooks());
    EXPECT_TRUE(wait(service.creerDepuisGabarit(named("4x6-1photo-C"))));
    EXPECT_EQ(fakes.opened, QString());
    EXPECT_EQ(fakes.navigations, 1);
}

} // namespace
} // namespace vellumo
