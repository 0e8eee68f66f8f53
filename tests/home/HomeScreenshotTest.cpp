// Pictures of the home screen (empty library, cards at the smallest and the
// largest size, selection, folders and the filing prompt) in both themes and
// the six languages, kept in the build folder (tests/home/screenshots/) for a
// look, with the few facts a picture must hold checked on the way.

#include "home/HomePage.h"

#include "ProjectsUiTestSupport.h"

#include "controls/MultiSelection.h"
#include "frame/base/Theme.h"
#include "home/HomeLibraryModel.h"
#include "home/LibraryFoldersPanel.h"
#include "home/ProjectCardListModel.h"
#include "imaging/FileThumbnailLoader.h"
#include "projects/ProjectTags.h"

#include <QImage>
#include <QListView>
#include <QPainter>

namespace vellumo::test {
namespace {

using Look = std::tuple<const char*, const char*>; // theme, language

class HomeScreenshot : public ProjectsUiTest, public ::testing::WithParamInterface<Look>
{
protected:
    void SetUp() override
    {
        ProjectsUiTest::SetUp();
        Theme::setTheme(QString::fromLatin1(std::get<0>(GetParam())));
        I18n::instance().changeLanguage(QString::fromLatin1(std::get<1>(GetParam())));
        QDir().mkpath(outDir());
    }
    void TearDown() override
    {
        delete home;
        Theme::setTheme(QString::fromLatin1(Theme::DARK));
        ProjectsUiTest::TearDown();
    }

    static QString outDir() { return QStringLiteral(VELLUMO_TEST_OUTPUT_DIR) + "/screenshots"; }

    void show()
    {
        HomeLibraryModel::Sources s;
        s.listProjects = [this] { return projets.listerProjets(); };
        s.listTrash = [this] { return projets.listerCorbeille(); };
        s.listPublishedEvents = [this] { return projets.listerEvenementsPublies(); };
        model = std::make_unique<HomeLibraryModel>(s,
            HomeLibraryModel::PreferenceStore{[](const QString&) { return std::optional<QString>(); }, [](const QString&, const QString&) {}});
        HomeActions actions;
        actions.newProject = [] {};
        actions.now = [] { return QDateTime(QDate(2024, 1, 3), QTime(12, 0)); };
        home = new HomePage({projets, *model, thumbnails}, actions);
        window->setCentralWidget(home);
        window->resize(1300, 860);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->loaded(); }, 10000));
        settle();
    }

    void grab(const QString& name)
    {
        // Let the pictures decode and arrive.
        QTest::qWait(300);
        settle();
        QImage shot(window->size(), QImage::Format_ARGB32);
        shot.fill(Qt::transparent);
        QPainter painter(&shot);
        window->render(&painter);
        painter.end();
        const QString file = outDir() + QStringLiteral("/home-%1-%2-%3.png")
                                            .arg(QString::fromLatin1(std::get<0>(GetParam())),
                                                QString::fromLatin1(std::get<1>(GetParam())), name);
        EXPECT_TRUE(shot.save(file)) << file.toStdString();
    }

    void library()
    {
        QDir().mkpath(scratch.path() + "/thumbs");
        for (int i = 0; i < 40; ++i) {
            const std::string id = "p" + std::to_string(i);
            saveProject(id, (i % 4 == 0 ? "Été " : "Mariage de Léa et Hugo ") + std::to_string(i));
            if (i % 3 == 0)
                continue; // the size stands in for the picture
            QImage image(400, 300, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((i * 47) % 360, 120, 210));
            QPainter p(&image);
            p.setPen(Qt::white);
            p.setFont(QFont(QStringLiteral("Liberation Sans"), 48));
            p.drawText(image.rect(), Qt::AlignCenter, QString::number(i));
            p.end();
            const QString path = scratch.path() + QStringLiteral("/thumbs/%1.png").arg(i);
            image.save(path);
            exec(QStringLiteral("UPDATE projects SET thumbnail_path = ?, canvas_width = 1800, canvas_height = 1200, "
                                "element_count = ? WHERE id = ?"),
                {path, qint64(i), QString::fromStdString(id)});
        }
        exec(QStringLiteral("UPDATE projects SET status = 'validated' WHERE id IN ('p1', 'p5')"));
        exec(QStringLiteral("UPDATE projects SET status = 'in_progress' WHERE id IN ('p2', 'p7', 'p9')"));
        exec(QStringLiteral("UPDATE projects SET status = 'published', last_published_event_id = 'ev3', "
                            "last_published_event_name = 'Gala', evenements_envoyes = ? WHERE id = 'p3'"),
            {QStringLiteral(R"([{"id":"ev1","nom":"Salon Lyon"},{"id":"ev2","nom":"Mariage Nice"},{"id":"ev3","nom":"Gala"}])")});
    }

    std::unique_ptr<HomeLibraryModel> model;
    FileThumbnailLoader thumbnails {&readWholeFile};
    HomePage* home = nullptr;
};

TEST_P(HomeScreenshot, EmptyLibrary)
{
    show();
    EXPECT_TRUE(home->cards()->rowCount() == 0);
    grab(QStringLiteral("empty"));
}

TEST_P(HomeScreenshot, CardsSmallAndLarge)
{
    library();
    // The first card's file is gone.
    ASSERT_TRUE(QFile::remove(projectsDir() + QStringLiteral("/Été 0.vlmo")));
    show();
    model->setCardSize(150);
    settle();
    grab(QStringLiteral("cards-150"));
    model->setCardSize(320);
    settle();
    grab(QStringLiteral("cards-320"));
    home->selection()->enterSelection();
    home->selection()->toggle(QStringLiteral("p3"));
    home->selection()->toggle(QStringLiteral("p4"));
    settle();
    grab(QStringLiteral("selection"));
}

TEST_P(HomeScreenshot, StatusChosenAndBadgeMenu)
{
    library();
    show();
    model->setStatus(ProjectStatus::Validated);
    settle();
    grab(QStringLiteral("status-chosen"));
    model->setStatus(std::nullopt);
    settle();
    home->openStatusMenu(QStringLiteral("p3"));
    settle();
    grab(QStringLiteral("badge-menu"));
}

TEST_P(HomeScreenshot, FoldersAndFilingPrompt)
{
    library();
    for (int i = 0; i < 12; ++i)
        wait(projets.ecrireEtiquettes(QStringLiteral("p%1").arg(i), {tagDossier(i % 2 ? QStringLiteral("Mariages 2024") : QStringLiteral("Salons"))}));
    show();
    EXPECT_TRUE(home->foldersPanel()->isVisible());
    grab(QStringLiteral("folders"));
    home->askFiling(QStringLiteral("p20"));
    settle();
    ASSERT_TRUE(home->filingPrompt());
    grab(QStringLiteral("filing"));
}

INSTANTIATE_TEST_SUITE_P(Looks, HomeScreenshot,
    ::testing::Combine(::testing::Values("dark", "light"), ::testing::Values("fr", "en", "es", "de", "it", "pt")));

} // namespace
} // namespace vellumo::test
