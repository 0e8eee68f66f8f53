// Pictures of the trash (full, emptying, emptied) and of the repatriation
// dialog (list, worked from the keyboard, long, and the summary) in both
// themes and three languages, kept in the
// build folder (tests/projects/ui/screenshots/) for a look, with the few
// facts a picture must hold checked on the way.

#include "support/Translations.h"
#include "ProjectsUiTestSupport.h"

#include "kit/ConfirmModal.h"
#include "kit/Theme.h"
#include "imaging/FileThumbnailLoader.h"
#include "projects/ui/RepatriationModal.h"
#include "projects/ui/TrashView.h"

#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace vellumo;
using namespace vellumo::test;

namespace {

using Look = std::tuple<const char*, const char*>; // theme, language

// Parameterized by theme and language; each test builds its widgets on the inherited page and
// calls shoot at each step worth a picture.
class ProjectsUiScreenshot : public ProjectsUiTest, public ::testing::WithParamInterface<Look>
{
protected:
    void SetUp() override
    {
        ProjectsUiTest::SetUp();
        theme = QString::fromLatin1(std::get<0>(GetParam()));
        language = QString::fromLatin1(std::get<1>(GetParam()));
        Theme::setTheme(theme);
        test::translations().changeLanguage(language);
        // A fixed window size and hidden page controls keep every picture the same size and free
        // of them.
        window->resize(1100, 720);
        pageButton->hide();
        pageField->hide();
        settle();
    }
    void TearDown() override
    {
        ProjectsUiTest::TearDown();
        // Put back after the base teardown, so the next test starts from the dark theme whatever
        // its parameter.
        Theme::setTheme(QString::fromLatin1(Theme::DARK));
    }
    void shoot(const QString& what)
    {
        settle();
        // Settles, lets timers queued by that settle fire, then settles again before grabbing the
        // window.
        QTest::qWait(50);
        settle();
        const QString dir = QStringLiteral(VELLUMO_TEST_OUTPUT_DIR "/screenshots");
        QDir().mkpath(dir);
        // For example what "trash-full", theme "dark" and language "fr" give
        // trash-full-dark-fr.png.
        window->grab().toImage().save(dir + QStringLiteral("/%1-%2-%3.png").arg(what, theme, language));
    }
    QString thumbnail(int hue)
    {
        // The file is keyed by hue: distinct hues give distinct files, and the same hue
        // overwrites.
        const QString path = scratch.path() + QStringLiteral("/thumb-%1.png").arg(hue);
        QImage image(240, 320, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(hue, 120, 230));
        QPainter p(&image);
        // The square takes the opposite hue, for example (200 + 180) % 360 = 20, so it stands out
        // on the fill.
        p.fillRect(20, 20, 200, 200, QColor::fromHsv((hue + 180) % 360, 90, 120));
        p.end();
        image.save(path);
        return path;
    }

    QString theme;
    QString language;
    // Reads straight from disk through readWholeFile.
    FileThumbnailLoader thumbnails {&readWholeFile};
};

} // namespace

TEST_P(ProjectsUiScreenshot, Trash)
{
    trash("a", "Mariage de Léa et Hugo — salle des fêtes de Montreuil, samedi soir");
    trash("b", "Salon du mariage 2025");
    trash("c", "Gala de l'école");
    const QString first = thumbnail(20);
    exec(QStringLiteral("UPDATE projects SET thumbnail_path = ? WHERE id = 'a'"), {first});
    exec(QStringLiteral("UPDATE projects SET thumbnail_path = ? WHERE id = 'c'"), {thumbnail(200)});
    // b keeps no thumbnail, so one row shows the case without a picture.
    exec(QStringLiteral("UPDATE projects SET thumbnail_path = NULL WHERE id = 'b'"));
    auto* view = new TrashView(projets, thumbnails, {}, page);
    static_cast<QVBoxLayout*>(page->layout())->insertWidget(0, view, 100);
    // A shownCount of 1 marks the first load of the list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->shownCount() == 1; }, 10000));
    // Only an expectation, so a slow loader still lets the shot be taken, without its thumbnail.
    EXPECT_TRUE(QTest::qWaitFor([&] { return thumbnails.isKnown(first, {60, 60}); }, 3000));
    shoot(QStringLiteral("trash-full"));
    EXPECT_LE(view->list()->width(), TrashView::MAX_WIDTH);

    QTest::mouseClick(view->emptyAllButton(), Qt::LeftButton);
    ASSERT_NE(view->question(), nullptr);
    // The progress text as it shows while the store works.
    view->question()->setEnCours(Tr("trash.videEnCours", {{QStringLiteral("count"), 3}}));
    shoot(QStringLiteral("trash-emptying"));
    // Cleared before confirming, so the real emptying runs from a normal question.
    view->question()->setEnCours(std::nullopt);
    QTest::mouseClick(view->question()->confirmButton(), Qt::LeftButton);
    // The second show is the list reloaded after the emptying.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->shownCount() == 2; }, 10000));
    shoot(QStringLiteral("trash-empty"));
    delete view;
}

TEST_P(ProjectsUiScreenshot, Repatriation)
{
    const QString outside = scratch.path() + "/Clé USB/Événements clients/2025/Mariages du printemps";
    saveProject("a", "Mariage de Léa et Hugo", outside);
    const QString gone = saveProject("b", "Salon 2024", outside);
    const QString twin = saveProject("c", "Gala", outside);
    // A second, older row for the file of c, so that file has two rows.
    exec(QStringLiteral("INSERT INTO projects (id, name, file_path, created_at, updated_at) VALUES ('d', 'Gala (ancien)', ?, 'x', '2000')"),
        {twin});
    // With its file gone, b is reported as missing.
    QFile::remove(gone);
    // On a drive the program may not read.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    exec(QStringLiteral("INSERT INTO projects (id, name, file_path, created_at, updated_at) VALUES ('e', 'Anniversaire', ?, 'x', '2001')"),
        {elsewhere.path() + "/Serveur photo/Anniversaire.vlmo"});
    auto* modal = new RepatriationModal(page, projets, library);
    // The first finished check is what fills the list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return modal->checkCount() == 1; }, 10000));
    ASSERT_EQ(modal->state(), RepatriationModal::State::List);
    shoot(QStringLiteral("repatriation-list"));
    // From the keyboard, the ring on the button Enter presses.
    modal->dialog()->list()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(modal->dialog()->list(), Qt::Key_Down);
    shoot(QStringLiteral("repatriation-keyboard"));

    QTest::mouseClick(modal->dialog()->repatriateButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return modal->state() == RepatriationModal::State::Summary; }, 10000));
    shoot(QStringLiteral("repatriation-summary"));
    delete modal;
}

// Hundreds of projects left behind when the data folder moved: the list
// scrolls inside a dialog that keeps within the window.
TEST_P(ProjectsUiScreenshot, RepatriationLong)
{
    const QString outside = scratch.path() + "/Ancien disque/Vellumo/projects";
    QDir().mkpath(outside);
    wait(library.runStore([outside](Database& db) {
        // One transaction for all 400 inserts rather than one each.
        db.exec(QStringLiteral("BEGIN"));
        for (int i = 0; i < 400; ++i)
            db.exec(QStringLiteral("INSERT INTO projects (id, name, file_path, created_at, updated_at) VALUES (?, ?, ?, 'x', 'x')"),
                {QStringLiteral("p%1").arg(i), QStringLiteral("Mariage %1").arg(i),
                    outside + QStringLiteral("/Mariage %1.vlmo").arg(i)});
        db.exec(QStringLiteral("COMMIT"));
    }));
    // Every third project (0, 3, …, 399: 134 of them) gets an empty file, because each QFile opens
    // a file and closes it at the end of the statement; the rest have no file.
    for (int i = 0; i < 400; i += 3)
        QFile(outside + QStringLiteral("/Mariage %1.vlmo").arg(i)).open(QIODevice::WriteOnly);
    auto* modal = new RepatriationModal(page, projets, library);
    ASSERT_TRUE(QTest::qWaitFor([&] { return modal->checkCount() == 1; }, 10000));
    ASSERT_EQ(modal->state(), RepatriationModal::State::List);
    // One report for each of the 400 rows.
    ASSERT_EQ(modal->reports().size(), 400u);
    shoot(QStringLiteral("repatriation-long"));
    delete modal;
}

// 2 themes by 3 languages give six runs of each test, named for example dark_fr.
INSTANTIATE_TEST_SUITE_P(Looks, ProjectsUiScreenshot,
    ::testing::Combine(::testing::Values("dark", "light"), ::testing::Values("fr", "en", "de")),
    [](const auto& info) { return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param); });
