// The home screen's header and filter rows as they fit the window: the rows
// wrap before the window would have to grow, whatever the language, and the
// header's buttons keep their places without a hole when "Sélectionner"
// comes and goes.

#include "support/Translations.h"
#include "home/HomeHeader.h"
#include "home/HomePage.h"

#include "ProjectsUiTestSupport.h"

#include "home/HomeLibraryModel.h"
#include "imaging/FileThumbnailLoader.h"
#include "kit/Theme.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionFrame>
#include <QToolButton>

#include <algorithm>
#include <map>

namespace vellumo::test {
namespace {

class HomeFitTest : public ProjectsUiTest
{
protected:
    void TearDown() override
    {
        delete home;
        home = nullptr;
        Theme::setTheme(QString::fromLatin1(Theme::DARK));
        test::translations().changeLanguage(QStringLiteral("fr"));
        ProjectsUiTest::TearDown();
    }

    // A library with a project of every status, sent to two events, and
    // the publication filters shown: the widest the filter rows get.
    void showEveryFilter(const QString& events = QStringLiteral(
                             R"([{"id":"ev1","nom":"Salon des mariés de Lyon"},{"id":"ev2","nom":"Gala"}])"))
    {
        const char* statuses[] = {"draft", "in_progress", "validated", "template", "published", "to_republish"};
        for (int i = 0; i < 6; ++i) {
            const std::string id = "p" + std::to_string(i);
            saveProject(id, "Mariage " + std::to_string(i));
            exec(QStringLiteral("UPDATE projects SET status = ?, evenements_envoyes = ? WHERE id = ?"),
                {QString::fromLatin1(statuses[i]),
                    events,
                    QString::fromStdString(id)});
        }
        HomeLibraryModel::Sources s;
        s.listProjects = [this] { return projets.listerProjets(); };
        s.listTrash = [this] { return projets.listerCorbeille(); };
        s.listPublishedEvents = [this] { return projets.listerEvenementsPublies(); };
        model = std::make_unique<HomeLibraryModel>(s,
            HomeLibraryModel::PreferenceStore{[](const QString&) { return std::optional<QString>(); }, [](const QString&, const QString&) {}});
        HomeActions actions;
        actions.newProject = [] {};
        home = new HomePage({projets, *model, thumbnails}, actions);
        window->setCentralWidget(home);
        window->resize(1400, 900);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->loaded(); }, 10000));
        // The page's first reading goes on past the list (the events, then
        // the trash's count): once a reading asked after it is over, what
        // a test sets is no longer overwritten by it.
        const QFuture<void> read = model->refresh();
        ASSERT_TRUE(QTest::qWaitFor([&] { return read.isFinished(); }, 10000));
        model->setPublicationFiltersShown(true);
        settle();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->eventCounts().empty(); }, 10000));
        settle();
    }

    QRect inWindow(const QWidget* widget) const
    {
        return QRect(window->mapFromGlobal(widget->mapToGlobal(QPoint())), widget->size());
    }

    std::unique_ptr<HomeLibraryModel> model;
    FileThumbnailLoader thumbnails {&readWholeFile};
    HomePage* home = nullptr;
};

// The filter rows wrap rather than widen the window: the home screen fits a
// 1366 px screen in every language (German's words are the longest), and a
// language switch leaves the window as it was.
TEST_F(HomeFitTest, TheFilterRowsWrapSoTheWindowNeverGrows)
{
    Theme::setTheme(QString::fromLatin1(Theme::DARK)); // the style sheet pads the buttons
    showEveryFilter();
    const QSize before = window->size();
    for (const char* language : {"de", "fr", "en", "es", "it", "pt", "de", "fr"}) {
        SCOPED_TRACE(language);
        test::translations().changeLanguage(QString::fromLatin1(language));
        settle();
        EXPECT_EQ(window->size(), before);
        EXPECT_LE(window->minimumSizeHint().width(), 1366);
    }
}

// The event filter's search field shows its whole placeholder, in every
// language, when the events' names are short and leave the menu narrow.
TEST_F(HomeFitTest, TheEventSearchShowsItsWholePlaceholder)
{
    Theme::setTheme(QString::fromLatin1(Theme::DARK));
    showEveryFilter(QStringLiteral(R"([{"id":"ev1","nom":"Gala"},{"id":"ev2","nom":"Bal"}])"));
    auto* button = home->findChild<QPushButton*>(QStringLiteral("home-event-filter"));
    ASSERT_TRUE(button && button->isVisible());
    for (const char* language : {"fr", "en", "es", "de", "it", "pt"}) {
        SCOPED_TRACE(language);
        test::translations().changeLanguage(QString::fromLatin1(language));
        settle();
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
        QPointer<QLineEdit> search;
        for (QLineEdit* edit : window->findChildren<QLineEdit*>(QStringLiteral("home-event-search")))
            if (edit->isVisible())
                search = edit;
        ASSERT_TRUE(search);
        // The room the field gives its text, as it paints it.
        QStyleOptionFrame option;
        option.initFrom(search);
        option.rect = search->rect();
        option.lineWidth = search->hasFrame() ? search->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, search) : 0;
        const QRect contents = search->style()->subElementRect(QStyle::SE_LineEditContents, &option, search)
                                   .marginsRemoved(search->textMargins());
        const int room = contents.width() - 2 * 2; // the field's own margin on each side
        EXPECT_GE(room, search->fontMetrics().horizontalAdvance(search->placeholderText()))
            << search->placeholderText().toStdString();
        clickAt(QPoint(4, window->height() - 4)); // outside the menu, which closes
        settle();
        ASSERT_FALSE(search && search->isVisible()) << "the menu stays open";
    }
}

// "Sélectionner" comes and goes (an empty library, the trash, selection
// mode): the other buttons stay where they were and no empty room is left
// between two of them.
TEST_F(HomeFitTest, TheSelectButtonLeavesNoHoleAndMovesNothing)
{
    Theme::setTheme(QString::fromLatin1(Theme::DARK));
    HomeActions actions;
    actions.newProject = [] {};
    actions.openFonts = [] {};
    auto* header = new HomeHeader(actions);
    window->setCentralWidget(header);
    window->resize(1200, 200);
    const auto places = [&] {
        std::map<QString, QRect> out;
        for (QAbstractButton* b : header->findChildren<QAbstractButton*>())
            if (b->isVisible() && b != header->selectButton())
                out[b->objectName()] = inWindow(b);
        return out;
    };
    header->refresh(2, false, true);
    settle();
    const std::map<QString, QRect> shown = places();
    ASSERT_GE(shown.size(), 7u);
    for (const bool trashShown : {false, true}) {
        header->refresh(trashShown ? 2 : 0, trashShown, false);
        settle();
        ASSERT_FALSE(header->selectButton()->isVisible());
        EXPECT_EQ(places(), shown) << (trashShown ? "trash shown" : "empty library");
        // Side by side, the buttons are as far apart as the row's spacing.
        std::vector<QRect> row;
        for (const auto& [name, rect] : places())
            row.push_back(rect);
        std::sort(row.begin(), row.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
        for (size_t i = 1; i < row.size(); ++i)
            EXPECT_LE(row[i].left() - row[i - 1].right() - 1, header->layout()->spacing()) << "before button " << i;
    }
    header->refresh(0, false, true);
    settle();
    EXPECT_TRUE(header->selectButton()->isVisible());
    EXPECT_EQ(places(), shown);
}

// The search field's clear button sits inside the field's border, in either
// theme: the page's tool-button look once made it a framed square that
// overflowed the field's bottom right corner.
TEST_F(HomeFitTest, TheSearchClearButtonStaysInsideTheField)
{
    for (const char* theme : {Theme::DARK, Theme::LIGHT}) {
        SCOPED_TRACE(theme);
        Theme::setTheme(QString::fromLatin1(theme));
        showEveryFilter();
        window->resize(1366, 768);
        QLineEdit* search = home->searchField();
        search->setText(QStringLiteral("Mariage"));
        settle();
        QToolButton* clear = nullptr;
        for (QToolButton* b : search->findChildren<QToolButton*>())
            if (b->isVisible())
                clear = b;
        ASSERT_TRUE(clear);
        const QRect inside = search->rect().adjusted(1, 1, -1, -1);
        EXPECT_TRUE(inside.contains(clear->geometry()))
            << "clear button at " << clear->x() << "," << clear->y() << " " << clear->width() << "x" << clear->height()
            << " in a field of " << search->width() << "x" << search->height();
        delete home;
        home = nullptr;
    }
}

// The trash button's count is a whole pill over the button's top right
// corner, in either theme and with one digit or three: it once sat inside
// the button, flush with its top edge, squared off as if cut there.
TEST_F(HomeFitTest, TheTrashCountShowsWhole)
{
    const QString dir = QStringLiteral(VELLUMO_TEST_OUTPUT_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    for (const char* theme : {Theme::DARK, Theme::LIGHT}) {
        SCOPED_TRACE(theme);
        Theme::setTheme(QString::fromLatin1(theme));
        showEveryFilter();
        window->resize(1366, 728);
        for (const int count : {3, 128}) {
            SCOPED_TRACE(count);
            model->setTrashCount(count);
            settle();
            auto* badge = home->findChild<QLabel*>(QStringLiteral("home-trash-count"));
            auto* trash = home->findChild<QToolButton*>(QStringLiteral("home-trash"));
            ASSERT_TRUE(badge && trash);
            ASSERT_TRUE(badge->isVisible());
            EXPECT_EQ(badge->text(), QString::number(count));
            // Whole: inside the widget that holds it and cut by nothing above.
            EXPECT_TRUE(badge->parentWidget()->rect().contains(badge->geometry()))
                << "badge at " << badge->x() << "," << badge->y() << " " << badge->width() << "x" << badge->height()
                << " in " << badge->parentWidget()->width() << "x" << badge->parentWidget()->height();
            EXPECT_EQ(badge->visibleRegion().boundingRect(), badge->rect());
            EXPECT_GE(badge->width(), badge->fontMetrics().horizontalAdvance(badge->text()));
            // Over the button's corner: above its top edge, past its right one.
            const QRect button = inWindow(trash);
            const QRect pill = inWindow(badge);
            EXPECT_LT(pill.top(), button.top());
            EXPECT_GT(pill.right(), button.right());
            EXPECT_TRUE(pill.intersects(button));
            // A pill: round ends (its corners show what lies behind), the
            // error colour between them.
            QTest::qWait(50);
            const QImage shot = window->grab().toImage();
            const qreal ratio = shot.devicePixelRatio();
            const auto at = [&](QPoint p) { return shot.pixelColor(p * ratio); };
            const QColor error = Theme::color(QStringLiteral("--error"));
            const auto isError = [&](QColor c) {
                return std::abs(c.red() - error.red()) + std::abs(c.green() - error.green()) + std::abs(c.blue() - error.blue()) < 40;
            };
            EXPECT_TRUE(isError(at(QPoint(pill.center().x(), pill.top() + 1))));
            for (const QPoint corner : {pill.topLeft(), pill.topRight(), pill.bottomLeft(), pill.bottomRight()})
                EXPECT_FALSE(isError(at(corner))) << "corner " << corner.x() << "," << corner.y();
            shot.copy(QRect(inWindow(trash->parentWidget()).adjusted(0, -8, 0, 8).topLeft() * ratio,
                          inWindow(trash->parentWidget()).adjusted(0, -8, 0, 8).size() * ratio))
                .save(dir + QStringLiteral("/home-trash-count-%1-%2.png").arg(QLatin1String(theme)).arg(count));
        }
        delete home;
        home = nullptr;
    }
}

using Look = std::tuple<const char*, const char*>; // theme, language

// Pictures of the home screen with every filter on a 1366 x 768 window, in
// both themes and the six languages, its event menu open (kept in
// tests/home/screenshots/): every control of the filter rows lies whole in
// the window.
class HomeFitLook : public HomeFitTest, public ::testing::WithParamInterface<Look>
{
};

TEST_P(HomeFitLook, EveryFilterOnASmallScreen)
{
    const QString theme = QString::fromLatin1(std::get<0>(GetParam()));
    const QString language = QString::fromLatin1(std::get<1>(GetParam()));
    Theme::setTheme(theme);
    test::translations().changeLanguage(language);
    showEveryFilter();
    window->resize(1366, 768);
    settle();
    ASSERT_EQ(window->width(), 1366);
    const QString dir = QStringLiteral(VELLUMO_TEST_OUTPUT_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    const auto shoot = [&](const char* what) {
        QTest::qWait(100);
        window->grab().save(dir + QStringLiteral("/home-fit-%1-%2-%3.png").arg(QLatin1String(what), theme, language));
    };
    shoot("filters");

    QWidget* controls = home->findChild<QWidget*>(QStringLiteral("home-controls"));
    ASSERT_TRUE(controls && controls->isVisible());
    const QRect area = inWindow(controls);
    for (const QWidget* part : controls->findChildren<QWidget*>()) {
        if (!part->isVisible() || (!part->inherits("QAbstractButton") && !part->inherits("QComboBox")
                && !part->inherits("QSlider") && !part->inherits("QLineEdit") && !part->inherits("QLabel")))
            continue;
        EXPECT_TRUE(area.contains(inWindow(part))) << part->objectName().toStdString() << " "
                                                   << part->metaObject()->className();
        EXPECT_LE(inWindow(part).right(), window->width() - 1) << part->objectName().toStdString();
    }

    // The header has room for its subtitle on one line.
    auto* subtitle = home->findChild<QLabel*>(QStringLiteral("home-subtitle"));
    ASSERT_TRUE(subtitle && subtitle->isVisible());
    EXPECT_LT(subtitle->height(), 2 * subtitle->fontMetrics().lineSpacing())
        << subtitle->width() << " px wide for " << subtitle->fontMetrics().horizontalAdvance(subtitle->text());

    home->searchField()->setText(QStringLiteral("Mariage"));
    auto* button = home->findChild<QPushButton*>(QStringLiteral("home-event-filter"));
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    shoot("event-menu");
}

INSTANTIATE_TEST_SUITE_P(Looks, HomeFitLook,
    ::testing::Combine(::testing::Values("dark", "light"), ::testing::Values("fr", "en", "es", "de", "it", "pt")));

} // namespace
} // namespace vellumo::test
