// Imports without the dialog: managing the library stores each image, the
// editor's import hands them over together (and keeps them when asked), and
// the report names what failed.

#include "support/HugeImages.h"
#include "support/Translations.h"
#include "LibraryTestSupport.h"

#include "kit/I18n.h"
#include "library/ui/ImportFlow.h"
#include "platform/PlatformPaths.h"

namespace vellumo::test {
namespace {

class ImportFlowTest : public LibraryTest
{
public:
    ImportFlowTest() { test::translations().changeLanguage(QStringLiteral("fr")); }

    std::unique_ptr<ImportFlow> makeFlow(bool manageOnly)
    {
        ImageLibraryServices s;
        s.elements = &elements;
        ImageLibraryProps p;
        p.manageOnly = manageOnly;
        p.onPlaceImages = [this](const std::vector<PlaceImageRequest>& images) { handed.push_back(images); };
        auto flow = std::make_unique<ImportFlow>(s, p, state, [this] { return nextIndex++; });
        QObject::connect(flow.get(), &ImportFlow::progressed, [this, f = flow.get()] {
            if (f->progress())
                steps << QStringLiteral("%1/%2").arg(f->progress()->first).arg(f->progress()->second);
        });
        QObject::connect(flow.get(), &ImportFlow::finished, [this](bool all) { endings.push_back(all); });
        return flow;
    }
    QString file(const QString& name, const QByteArray& content)
    {
        const QString path = PlatformPaths::documents() + QStringLiteral("/Vellumo/import/") + name;
        scratch.writeFile(path, content);
        return path;
    }
    int userImages()
    {
        ElementFilters f;
        f.source = QString::fromLatin1(ELEMENT_SOURCE_USER);
        return int(valueOf(elements.listElements(f)).size());
    }

    std::shared_ptr<ImageLibraryState> state = std::make_shared<ImageLibraryState>();
    std::vector<std::vector<PlaceImageRequest>> handed;
    std::vector<bool> endings;
    QStringList steps;
    int nextIndex = 5;
};

TEST_F(ImportFlowTest, ManagingStoresEachImageAndReportsTheEmptyFile)
{
    const QStringList paths = {file(QStringLiteral("a.png"), FakeCatalogue::png(40, 30, Qt::blue)),
        file(QStringLiteral("vide.png"), QByteArray())};
    auto flow = makeFlow(true);
    LogCapture log;
    flow->importFiles(paths);
    EXPECT_TRUE(flow->isRunning());
    flow->importFiles(paths); // one import at a time
    ASSERT_TRUE(QTest::qWaitFor([&] { return !endings.empty(); }, 10000));
    QTest::qWait(50);
    EXPECT_EQ(endings, std::vector<bool> {false});
    EXPECT_EQ(steps, QStringList({QStringLiteral("0/2"), QStringLiteral("1/2"), QStringLiteral("2/2")}));
    EXPECT_FALSE(flow->isRunning());
    EXPECT_TRUE(flow->failed());
    EXPECT_EQ(flow->report(), QStringLiteral("1 élément ajouté — 1 fichier n'a pas pu être importé : vide.png"));
    EXPECT_EQ(log.count(QStringLiteral("[ImageLibraryModal] Import échoué : vide.png — fichier vide")), 1);
    EXPECT_TRUE(handed.empty());
    EXPECT_EQ(userImages(), 1);
    EXPECT_EQ(nextIndex, 5); // nothing was numbered for the editor

    flow->clearReport(false);
    EXPECT_TRUE(flow->report().isEmpty());
    EXPECT_TRUE(flow->failed());
    flow->clearReport(true);
    EXPECT_FALSE(flow->failed());
}

TEST_F(ImportFlowTest, TheEditorGetsTheImagesTogetherAndTheLibraryKeepsThemWhenAsked)
{
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "not kept");
        state->addToLibrary = keep;
        handed.clear();
        endings.clear();
        const int before = userImages();
        auto flow = makeFlow(false);
        flow->importFiles({file(QStringLiteral("a.png"), FakeCatalogue::png(40, 30, Qt::blue)),
            file(QStringLiteral("b.png"), FakeCatalogue::png(20, 50, Qt::green))});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !endings.empty(); }, 10000));
        EXPECT_EQ(endings, std::vector<bool> {true});
        ASSERT_EQ(handed.size(), 1u);
        ASSERT_EQ(handed[0].size(), 2u);
        EXPECT_EQ(handed[0][1].width, 20);
        EXPECT_EQ(handed[0][1].placementIndex, handed[0][0].placementIndex + 1);
        EXPECT_EQ(flow->report(), QStringLiteral("2 éléments ajoutés"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return userImages() == before + (keep ? 2 : 0); }, 5000));
    }
}

// A picture of 20000 x 20000 pixels is more than can be decoded: the report
// says so after its name, as the stage does, and the log tells why.
TEST_F(ImportFlowTest, AnImageTooLargeToDecodeIsReportedAsTooLarge)
{
    const QString path = file(QStringLiteral("immense.png"), plainPng(20000, 20000, Qt::blue));
    for (const bool manageOnly : {true, false}) {
        SCOPED_TRACE(manageOnly ? "managing" : "placing");
        endings.clear();
        auto flow = makeFlow(manageOnly);
        LogCapture log;
        flow->importFiles({path, file(QStringLiteral("a.png"), FakeCatalogue::png(40, 30, Qt::blue))});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !endings.empty(); }, 20000));
        EXPECT_TRUE(flow->failed());
        EXPECT_EQ(flow->report(), QStringLiteral("1 élément ajouté — 1 fichier n'a pas pu être importé : "
                                                 "immense.png (image trop grande : 20000 × 20000 pixels)"));
        EXPECT_EQ(log.count(QStringLiteral("[ImageLibraryModal] Import échoué : immense.png — "
                                           "[imagePlacement] image trop grande (20000 x 20000)")), 1)
            << log.warnings().join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_EQ(userImages(), 1);
}

// A large picture imported onto the canvas is held once, as the file's
// bytes: the placed source holds them, the copy kept in the library is
// written from them, and no text of its data URL is made on the way.
TEST_F(ImportFlowTest, APictureImportedForTheCanvasIsHeldOnceAsTheFilesBytes)
{
    constexpr int FILE_MB = 48;
    const QByteArray content = withPaddingChunk(plainPng(1600, 1200, Qt::blue), qsizetype(FILE_MB) << 20);
    const QString path = file(QStringLiteral("grande.png"), content);
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "not kept");
        state->addToLibrary = keep;
        handed.clear();
        endings.clear();
        const int before = userImages();
        auto flow = makeFlow(false);
        PeakMemory peak;
        if (!peak.available())
            GTEST_SKIP() << "the peak resident memory cannot be reset here";
        flow->importFiles({path});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !endings.empty(); }, 30000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return userImages() == before + (keep ? 1 : 0); }, 30000));
        ASSERT_EQ(handed.size(), 1u);
        ASSERT_EQ(handed[0].size(), 1u);
        const ImageSourcePtr& placed = handed[0][0].source;
        ASSERT_TRUE(placed);
        EXPECT_TRUE(placed->holdsBytes());
        EXPECT_EQ(placed->bytes().size(), content.size());
        EXPECT_EQ(placed->mediaType(), "image/png");
        EXPECT_EQ(handed[0][0].width, 1600);
        // The file's bytes once, and little beside: its base64 text alone
        // would weigh a third more than the file.
        EXPECT_LT(peak.growthMb(), FILE_MB + FILE_MB / 3);
        handed.clear();
    }
}

} // namespace
} // namespace vellumo::test
