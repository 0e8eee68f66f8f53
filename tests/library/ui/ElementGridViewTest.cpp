// The painted element grid: layout, what is rendered and reported in view,
// the tile's buttons, the accordion and the hover prefetch.

#include "support/Translations.h"
#include "library/ui/ElementGridView.h"

#include "kit/I18n.h"
#include "kit/Theme.h"
#include "imaging/FileThumbnailLoader.h"
#include "library/LibraryFolders.h"
#include "support/ScratchRoot.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace vellumo {
namespace {

// Builds a catalogue element whose name equals its id. The kind defaults to a background.
LibraryElement element(const QString& id, const char* kind = ELEMENT_KIND_BACKGROUND)
{
    LibraryElement e;
    e.id = id;
    e.name = id;
    e.source = QString::fromLatin1(ELEMENT_SOURCE_CATALOG);
    e.kind = QString::fromLatin1(kind);
    return e;
}

// Ids are zero-padded to four digits, for example 7 gives "e0007", so tests can name a tile's
// element by index.
LibraryElements many(int n, const char* kind = ELEMENT_KIND_BACKGROUND)
{
    LibraryElements out;
    for (int i = 0; i < n; ++i)
        out.push_back(element(QStringLiteral("e%1").arg(i, 4, 10, QLatin1Char('0')), kind));
    return out;
}

class ElementGridViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::translations().changeLanguage(QStringLiteral("fr"));
        // No thumbnail loader is given.
        // ThumbnailsDecodeOffTheInterfaceThreadAndTilesFollowTheirChanges rebuilds the view with
        // one.
        view = std::make_unique<ElementGridView>(nullptr);
    }
    void show(int width, int height)
    {
        view->resize(width, height);
        view->show();
        // ASSERT inside a void helper only leaves the helper. The calling test carries on even if
        // the window never appears.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void click(const QPointF& at)
    {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at.toPoint());
    }
    std::unique_ptr<ElementGridView> view;
};

TEST_F(ElementGridViewTest, RendersOnlyTheRowsInViewAndReportsTheirElements)
{
    // With no frame and no scroll bar the whole 700 px goes to tiles, which gives four columns.
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QSignalSpy visible(view.get(), &ElementGridView::visibleChanged);
    show(700, 600);
    view->setElements(many(10000));
    EXPECT_EQ(view->layout().columns, 4);
    const RowRange top = view->renderedRows();
    EXPECT_EQ(top.first, 0);
    EXPECT_LE(top.last, 10);
    ASSERT_GE(visible.count(), 1);
    // inView holds last * 4 elements, so last is one past the final rendered row.
    EXPECT_EQ(int(view->inView().size()), top.last * 4);
    EXPECT_EQ(view->inView().front().id, QStringLiteral("e0000"));

    // Scrolling by 1000 rows renders from row 998, two rows above the view. The first element is
    // 998 * 4 = 3992. At most 48 elements are in view, which is twelve rows of four.
    view->verticalScrollBar()->setValue(int(view->layout().rowHeight * 1000));
    const RowRange middle = view->renderedRows();
    EXPECT_EQ(middle.first, 998);
    EXPECT_EQ(view->inView().front().id, QStringLiteral("e3992"));
    EXPECT_LE(view->inView().size(), 48u);
}

TEST_F(ElementGridViewTest, TilesPickFavouriteAndOfferTheirMenu)
{
    ElementGridOptions options;
    options.showFavorite = true;
    options.showMenu = true;
    options.offline = true;
    view->setOptions(options);
    show(700, 600);
    LibraryElements list = many(3);
    // Tile 0 is downloaded, tile 1 is a catalogue element not downloaded while offline, so greyed,
    // and tile 2 is the user's own.
    list[0].is_downloaded = true;
    list[2].source = QString::fromLatin1(ELEMENT_SOURCE_USER);
    view->setElements(list);
    QSignalSpy picked(view.get(), &ElementGridView::picked);
    QSignalSpy favourite(view.get(), &ElementGridView::favoriteToggled);
    QSignalSpy menu(view.get(), &ElementGridView::menuRequested);

    click(view->tileRect(0).center());
    click(view->tileRect(1).center()); // offline and not downloaded: greyed
    click(view->tileRect(2).center()); // the user's own: always there
    ASSERT_EQ(picked.count(), 2);
    EXPECT_EQ(picked[0][0].value<LibraryElement>().id, QStringLiteral("e0000"));
    EXPECT_EQ(picked[1][0].value<LibraryElement>().id, QStringLiteral("e0002"));

    // The greyed tile is hovered first, then its star and its menu are clicked. Each emits its own
    // signal and neither counts as a pick.
    QTest::mouseMove(view->viewport(), view->tileRect(1).center().toPoint());
    click(view->starRect(view->tileRect(1)).center());
    click(view->menuRect(view->tileRect(1)).center());
    EXPECT_EQ(favourite.count(), 1);
    EXPECT_EQ(menu.count(), 1);
    EXPECT_EQ(picked.count(), 2);

    // In selection mode a click toggles, even on a greyed tile.
    options.selectionMode = true;
    view->setOptions(options);
    QSignalSpy toggled(view.get(), &ElementGridView::selectionToggled);
    click(view->tileRect(1).center());
    EXPECT_EQ(toggled.count(), 1);
    EXPECT_EQ(picked.count(), 2);
}

TEST_F(ElementGridViewTest, GroupsOpenAnAccordionUnderTheirRow)
{
    ElementGridOptions options;
    options.groupVariants = true;
    view->setOptions(options);
    show(700, 600);
    // Elements 1 and 2 share a group, so six elements make five tiles and tile 4 starts the second
    // row. Tile indices count tiles, not elements.
    LibraryElements list = many(6, ELEMENT_KIND_ORNAMENT);
    list[1].group_id = list[2].group_id = QStringLiteral("serie");
    list[1].group_type = list[2].group_type = QStringLiteral("serie");
    view->setElements(list);
    ASSERT_EQ(view->groups().size(), 5u);
    QSignalSpy picked(view.get(), &ElementGridView::picked);

    const double rowTopBefore = view->tileRect(4).top();
    // Clicking a grouped tile opens the accordion named by its group id instead of picking. The
    // accordion's second tile is element e0002.
    click(view->tileRect(1).center());
    EXPECT_EQ(view->openAccordion(), QStringLiteral("serie"));
    EXPECT_EQ(picked.count(), 0);
    // The next row moved down to make room for the accordion.
    EXPECT_GT(view->tileRect(4).top(), rowTopBefore);
    click(view->accordionTileRect(1).center());
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked[0][0].value<LibraryElement>().id, QStringLiteral("e0002"));
    // Another group's tile replaces it; the same tile closes it.
    click(view->tileRect(0).center());
    // With variants grouped, an ungrouped tile also opens an accordion, named by its element id.
    // Clicking it again closes it.
    EXPECT_EQ(view->openAccordion(), QStringLiteral("e0000"));
    click(view->tileRect(0).center());
    EXPECT_TRUE(view->openAccordion().isEmpty());
}

TEST_F(ElementGridViewTest, HoverArmsThePrefetchAndLeavingCancelsIt)
{
    ElementGridOptions options;
    options.hoverPrefetch = true;
    view->setOptions(options);
    show(700, 600);
    view->setElements(many(3));
    QSignalSpy prefetch(view.get(), &ElementGridView::hoverPrefetch);
    QTimer* timer = view->hoverTimer();
    // Entering a tile arms the timer and leaving every tile stops it. Setting the interval to 0
    // lets the armed timer fire at once, and the hovered tile's element is sent once.
    EXPECT_EQ(timer->interval(), HOVER_PREFETCH_DELAY_MS);
    QTest::mouseMove(view->viewport(), view->tileRect(0).center().toPoint());
    EXPECT_TRUE(timer->isActive());
    // The bottom-right corner lies beyond the three tiles of the first row.
    QTest::mouseMove(view->viewport(), QPoint(690, 590)); // off every tile
    EXPECT_FALSE(timer->isActive());
    QTest::mouseMove(view->viewport(), view->tileRect(2).center().toPoint());
    ASSERT_TRUE(timer->isActive());
    timer->setInterval(0); // fire now rather than wait
    ASSERT_TRUE(prefetch.wait(2000));
    ASSERT_EQ(prefetch.count(), 1);
    EXPECT_EQ(prefetch[0][0].value<LibraryElement>().id, QStringLiteral("e0002"));
}

TEST_F(ElementGridViewTest, ThumbnailsDecodeOffTheInterfaceThreadAndTilesFollowTheirChanges)
{
    test::ScratchRoot root;
    LibraryElement e = element(QStringLiteral("c_orn_1"), ELEMENT_KIND_ORNAMENT);
    e.thumbnail_path = QStringLiteral("collections/c/c_orn_1_thumb.png");
    // paint writes a 400 x 200 PNG at the thumbnail path inside the catalogue folder, so the same
    // file can be replaced later.
    const QString file = getCatalogueDir() + QLatin1Char('/') + *e.thumbnail_path;
    const auto paint = [&file](const QColor& colour) {
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(colour);
        QDir().mkpath(QFileInfo(file).path());
        ASSERT_TRUE(image.save(file, "PNG"));
    };
    paint(Qt::green);
    std::atomic<int> readsOnInterfaceThread {0};
    // The read function counts any read made on the application's main thread. The check expects
    // zero, and exactly one decode for the tile.
    FileThumbnailLoader loader([&readsOnInterfaceThread](const QString& path) {
        if (QThread::currentThread() == qApp->thread())
            ++readsOnInterfaceThread;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("unreadable");
        return f.readAll();
    });
    view = std::make_unique<ElementGridView>(&loader);
    show(700, 600);
    view->setElements({e});
    const auto pixel = [this](const QPointF& at) { return QColor(view->viewport()->grab().toImage().pixel(at.toPoint())); };
    const QRectF tile = view->tileRect(0);
    // The middle of the picture area, which sits above the caption.
    const QPointF middle(tile.center().x(), tile.top() + (tile.height() - CAPTION_HEIGHT) / 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pixel(middle) == QColor(Qt::green); }, 5000));
    EXPECT_EQ(readsOnInterfaceThread.load(), 0);
    EXPECT_EQ(loader.decodeCount(), 1);

    // The picture is fitted to the tile's room once, not resampled on paint.
    const int room = int(std::lround(tile.width() - 12));
    const QImage decoded = loader.image(file, QSize(room, room), FileThumbnailLoader::Fit::Within);
    EXPECT_EQ(decoded.size(), QSize(room, room / 2));

    // A tile copied from its cached image still follows a selection and a
    // new picture.
    ElementGridOptions options;
    options.selectionMode = true;
    view->setOptions(options);
    // A pixel at the tile's left edge must change on selection even though the tile's image is
    // cached.
    const QPointF edge(tile.left() + 1, middle.y());
    const QColor unselected = pixel(edge);
    view->setSelectedIds({e.id});
    EXPECT_NE(pixel(edge), unselected);
    paint(Qt::blue);
    // After the file is repainted blue, refreshThumbnails makes the tile show the new picture.
    view->refreshThumbnails();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pixel(middle) == QColor(Qt::blue); }, 5000));
}


// A generated background shows its fill, not the placeholder of a picture
// still to come: on the grid and on a collection card's compact grid, in
// either theme (the placeholder's stripes take the theme's border colour).
TEST_F(ElementGridViewTest, AGeneratedBackgroundShowsItsFill)
{
    struct Case
    {
        const char* name;
        Json fond;
        QColor expected;
    };
    // Each fill has its expected colour. Each is checked on the full and the compact grid in both
    // themes, within 24 per channel.
    const Case cases[] = {
        {"a near-flat cream", Json{{"type", "presque-plat"}, {"couleur", "#f3e9d2"}}, QColor(0xf3, 0xe9, 0xd2)},
        {"a near-flat dark green", Json{{"type", "presque-plat"}, {"couleur", "#1f4d3a"}}, QColor(0x1f, 0x4d, 0x3a)},
        {"stripes of one colour", Json{{"type", "rayures"}, {"from", "#c0392b"}, {"to", "#c0392b"}}, QColor(0xc0, 0x39, 0x2b)},
    };
    show(700, 600);
    for (const bool compact : {false, true}) {
        for (const char* theme : {Theme::DARK, Theme::LIGHT}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + (compact ? ", compact" : "") + ", " + theme);
                Theme::setTheme(QString::fromLatin1(theme));
                ElementGridOptions options;
                options.compact = compact;
                view->setOptions(options);
                LibraryElement e = element(QStringLiteral("boheme_fond_uni_creme"));
                e.fond = c.fond;
                view->setElements({e});
                QCoreApplication::processEvents();
                const QRectF tile = view->tileRect(0);
                // The full grid leaves the caption below the picture, so the box stops above it.
                // The compact grid's box is the whole tile.
                const QRectF box(tile.left(), tile.top(), tile.width(), tile.height() - (compact ? 0 : CAPTION_HEIGHT));
                const QImage shot = view->viewport()->grab().toImage();
                // Away from the corners, where a near-flat fill shades off.
                for (const QPointF& at : {box.center(), box.center() + QPointF(box.width() / 5, -box.height() / 5)}) {
                    const QColor seen = shot.pixelColor(at.toPoint());
                    const int gap = std::max({std::abs(seen.red() - c.expected.red()),
                        std::abs(seen.green() - c.expected.green()), std::abs(seen.blue() - c.expected.blue())});
                    EXPECT_LT(gap, 24) << "seen " << seen.name().toStdString();
                }
            }
        }
    }
}

} // namespace
} // namespace vellumo
