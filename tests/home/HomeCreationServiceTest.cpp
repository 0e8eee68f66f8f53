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

ProjectFile named(const std::string& name)
{
    ProjectFile file;
    file.metadata = Json{{"name", name}};
    return file;
}

template <class T>
T wait(QFuture<T> future)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 5000));
    return future.result();
}

// The collections and the open project as fakes that record what they were
// asked.
struct Fakes
{
    CollectionCard card{"ete", "l1", {{"fr", "Été indien"}, {"en", "Indian summer"}}, "Ete", "10×15", "ref-42", "", ""};
    QStringList calls;
    QStringList tags;
    bool resolverSeen = false;
    std::shared_ptr<QPromise<FondResolverPtr>> hangingResolver;
    bool keepCurrent = false;
    int navigations = 0;
    int closes = 0;
    QString opened;

    CollectionFunctions collections()
    {
        CollectionFunctions f;
        f.findCollectionCard = [this](const QString& slug, const QString& id) -> std::optional<CollectionCard> {
            if (slug == card.slug && id == card.layoutId)
                return card;
            return std::nullopt;
        };
        f.loadCollectionMember = [this](const CollectionCard&) {
            calls << "member";
            return QtFuture::makeReadyFuture(named("member"));
        };
        f.loadPattern = [this](const QString&) {
            calls << "pattern";
            return QtFuture::makeReadyFuture(named("pattern"));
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
        f.fondResolver = [this](const ProjectFile&) {
            hangingResolver = std::make_shared<QPromise<FondResolverPtr>>();
            hangingResolver->start();
            return hangingResolver->future();
        };
        f.declinerSurGabarit = [this](const ProjectFile&, const ProjectFile&, const QString& name, const QStringList& t,
                                   const FondResolverPtr& resolver) {
            calls << "relaid";
            tags = t;
            resolverSeen = resolver != nullptr;
            return named(name.toStdString());
        };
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
        h.resolverLimitMs = 20;
        return h;
    }
};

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

TEST(HomeCreationServiceTest, MissingCardsFailuresAndKeptProjects)
{
    Fakes fakes;
    HomeCreationService service(fakes.collections(), fakes.hooks());
    LogCapture log;
    EXPECT_FALSE(wait(service.creerDepuisCollection("ete", "nope")));
    EXPECT_EQ(log.count(QStringLiteral("[HomePage] déclinaison collection introuvable")), 1);
    EXPECT_FALSE(wait(service.creerEcranDeCollection("ete", "nope")));
    EXPECT_EQ(log.count(QStringLiteral("[HomePage] écran de collection introuvable")), 1);

    auto failing = fakes.collections();
    failing.loadPattern = [](const QString&) -> QFuture<ProjectFile> {
        return QtFuture::makeExceptionalFuture<ProjectFile>(std::make_exception_ptr(std::runtime_error("illisible")));
    };
    HomeCreationService broken(failing, fakes.hooks());
    EXPECT_FALSE(wait(broken.creerDepuisCollection("ete", "l1")));
    EXPECT_EQ(log.count(QStringLiteral("[HomePage] création depuis collection échouée")), 1);
    EXPECT_EQ(fakes.navigations, 0);

    // The user keeps the current project: the editor still shows, with it.
    fakes.keepCurrent = true;
    EXPECT_FALSE(wait(service.creerAuxDimensions(1200, 1800, false, ContentType::Layout)));
    EXPECT_EQ(fakes.navigations, 1);
    // A collection design the user declines still answers true, and stays home.
    EXPECT_TRUE(wait(service.creerDepuisCollection("ete", "l1")));
    EXPECT_EQ(fakes.navigations, 1);
    EXPECT_EQ(fakes.closes, 0);
}

} // namespace
} // namespace vellumo
