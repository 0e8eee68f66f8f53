// Pictures of the image library on a 1366 x 768 window, in both themes and
// the six languages, kept in the build folder (tests/library/ui/screenshots/)
// for a look: the collections with their cards, and a collection opened.
// A generated background shows its fill on the card and in the collection.

#include "support/Translations.h"
#include "LibraryTestSupport.h"

#include "kit/I18n.h"
#include "kit/Theme.h"
#include "library/ui/ElementGrid.h"
#include "library/ui/ElementGridView.h"
#include "library/ui/ImageLibraryModal.h"

#include <QDir>
#include <QMainWindow>

namespace vellumo::test {
namespace {

using Look = std::tuple<const char*, const char*>; // theme, language

class ImageLibraryScreenshot : public LibraryTest, public ::testing::WithParamInterface<Look>
{
public:
    ImageLibraryScreenshot()
    {
        Theme::setTheme(QString::fromLatin1(std::get<0>(GetParam())));
        test::translations().changeLanguage(QString::fromLatin1(std::get<1>(GetParam())));
        window.resize(1366, 768);
        window.show();
        std::vector<FakeCatalogue::Piece> pieces = {FakeCatalogue::piece(QStringLiteral("boheme_orn_1"), QStringLiteral("ornement"), true, QColor(0xb5, 0x6b, 0x45)),
            FakeCatalogue::piece(QStringLiteral("boheme_orn_2"), QStringLiteral("ornement"), true, QColor(0x6b, 0x8e, 0x4e)),
            FakeCatalogue::generatedPiece(QStringLiteral("boheme_fond_uni_creme"),
                Json::parse(R"({"type":"presque-plat","couleur":"#f3e9d2"})"))};
        catalogue.addCollection(FakeCatalogue::collection(QStringLiteral("boheme"), pieces));
        catalogue.publish();
        EXPECT_EQ(valueOf(loader.syncCatalogFromRemote()).reason, QStringLiteral("ok"));
        QDir().mkpath(outDir());
    }
    ~ImageLibraryScreenshot() override
    {
        delete modal.data();
        Theme::setTheme(QString::fromLatin1(Theme::DARK));
        test::translations().changeLanguage(QStringLiteral("fr"));
    }

    static QString outDir() { return QStringLiteral(VELLUMO_TEST_OUTPUT_DIR) + QStringLiteral("/screenshots"); }

    QImage grab(const QString& name)
    {
        const QImage shot = window.grab().toImage();
        shot.save(outDir() + QStringLiteral("/image-library-%1-%2-%3.png")
                                 .arg(name, QString::fromLatin1(std::get<0>(GetParam())),
                                     QString::fromLatin1(std::get<1>(GetParam()))));
        return shot;
    }

    // The centre of the generated background's picture in grid `key`, in
    // window pixels, once the grid is shown and settled. The pages are built
    // anew as the catalogue's reads end: the grid is looked up again each
    // time, never kept across a turn of the event loop.
    QPoint creamTile(const QString& key)
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                ElementGrid* grid = modal->gridByKey(key);
                return grid && !grid->isLoading();
            },
            10000))
            << key.toStdString();
        QTest::qWait(300);
        ElementGrid* grid = modal->gridByKey(key);
        if (!grid)
            return {};
        ElementGridView* view = grid->view();
        for (int i = 0; i < int(view->groups().size()); ++i) {
            if (view->groups()[size_t(i)].representative().id != QLatin1String("boheme_fond_uni_creme"))
                continue;
            const QRectF tile = view->tileRect(i);
            const QPointF at(tile.center().x(), tile.top() + tile.height() / 3);
            return view->viewport()->mapTo(&window, at.toPoint());
        }
        ADD_FAILURE() << "no generated background in " << key.toStdString();
        return {};
    }

    static void expectCream(const QImage& shot, QPoint at)
    {
        const QColor seen = shot.pixelColor(at);
        const QColor cream(0xf3, 0xe9, 0xd2);
        const int gap = std::max({std::abs(seen.red() - cream.red()), std::abs(seen.green() - cream.green()),
            std::abs(seen.blue() - cream.blue())});
        EXPECT_LT(gap, 24) << "seen " << seen.name().toStdString();
    }

    ImageLibraryServices services()
    {
        ImageLibraryServices s;
        s.elements = &elements;
        s.catalogue = &context;
        s.storage = &storage;
        s.loader = &loader;
        s.downloads = &downloads;
        s.queue = &queue;
        return s;
    }

    QMainWindow window;
    std::shared_ptr<ImageLibraryState> state = std::make_shared<ImageLibraryState>(ImageLibraryState::remembered(&storage));
    QPointer<ImageLibraryModal> modal;
};

TEST_P(ImageLibraryScreenshot, CollectionsAndACollectionOpened)
{
    state->view = QStringLiteral("catalog");
    state->catalogTab = QStringLiteral("collections");
    ImageLibraryProps props;
    props.canvasWidth = 1800;
    props.canvasHeight = 1200;
    modal = ImageLibraryModal::open(&window, services(), std::move(props), state);
    ASSERT_TRUE(modal);
    const QPoint onCard = creamTile(QStringLiteral("coll:boheme"));
    expectCream(grab(QStringLiteral("collections")), onCard);

    modal->chooseCollection(QStringLiteral("boheme"));
    QCoreApplication::processEvents();
    const QPoint inCollection = creamTile(QStringLiteral("coll-fonds"));
    expectCream(grab(QStringLiteral("collection")), inCollection);
}

INSTANTIATE_TEST_SUITE_P(Looks, ImageLibraryScreenshot,
    ::testing::Combine(::testing::Values("dark", "light"), ::testing::Values("fr", "en", "es", "de", "it", "pt")));

} // namespace
} // namespace vellumo::test
