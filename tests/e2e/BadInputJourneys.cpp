// What goes wrong around the operator, in order on one library: a damaged
// project file among good ones, a projects folder that refuses writes, the
// peers that do not answer. Each time the program says so in words the
// operator reads, keeps what it holds, and goes on with the rest.
//
// The catalogue and the image service are unreachable for this whole group
// (the CTest entry sets VELLUMO_E2E_UNREACHABLE): nothing listens where the
// program looks for them.

#include "E2e.h"
#include "PublishGestures.h"

#include "editor/page/EditorPage.h"
#include "editor/state/TemplateModel.h"
#include "kit/I18n.h"
#include "home/HomePage.h"
#include "library/ui/ImageLibraryModal.h"
#include "projects/ProjectService.h"
#include "projects/open/ProjectModel.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::e2e;

namespace {

// What one journey leaves for the next.
struct Library
{
    QString goodId;
    QString goodPath;
    QString damagedId;
};

Library& library()
{
    static Library l;
    return l;
}

// A project of one photo zone, registered in the library as the program
// registers a first save.
QString registerProject(const char* name, QString* id)
{
    Template document;
    document.name = name;
    document.canvas = Canvas(Json::parse(R"({"width":1200,"height":1800,"backgroundColor":"#fdf2f8"})"));
    document.elements.emplace_back(
        Json::parse(R"({"id":"z1","type":"photo_zone","x":100,"y":100,"width":1000,"height":1200})"));
    Json metadata = Json::object();
    jsonSet(metadata, "name", name);
    const ProjectFile file = templateToProjectFile(document, metadata);
    *id = QString::fromStdString(file.metadata.value("id", std::string()));
    return await(root().projects().enregistrerDansLaBibliotheque(file));
}

QString unreachable()
{
    return qEnvironmentVariable("VELLUMO_E2E_UNREACHABLE");
}

} // namespace

// A project file damaged on disk and a stray file that is no project at all:
// the library lists every good project, the stray one is reported and left
// out, and the damaged one says it cannot be opened when its card is used.
TEST(BadInput, DamagedProjectFilesAreReportedWhileTheOthersList)
{
    declineConsentIfAsked();
    ASSERT_TRUE(waitFor([] { return screenAs<HomePage>() != nullptr; }));
    Library& l = library();
    l.goodPath = registerProject("Anniversaire Léa", &l.goodId);
    QString damagedId;
    const QString damagedPath = registerProject("Baptême Hugo", &damagedId);
    l.damagedId = damagedId;
    ASSERT_FALSE(l.goodPath.isEmpty());
    ASSERT_FALSE(damagedPath.isEmpty());
    const QByteArray goodBytes = readAll(l.goodPath);

    // A save cut short, and a file someone dropped in by hand.
    {
        QFile damaged(damagedPath);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(R"({"version": "1.0", "metadata": {"id": ")");
    }
    const QString stray = QDir(projectsDir()).filePath(QStringLiteral("Kermesse.vlmo"));
    {
        QFile file(stray);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("PK\x03\x04 not a project");
    }

    // The home screen lists the library again when the operator comes back to it.
    test::LogCapture log;
    createBlankProject();
    click(editorHomeButton());
    waitForHomeCards(2);
    ASSERT_TRUE(waitFor([&log] { return log.count(QStringLiteral("Kermesse.vlmo")) > 0; }))
        << "the stray file was not reported";
    EXPECT_EQ(log.count(QStringLiteral("Anniversaire")), 0) << log.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(readAll(stray), QByteArray("PK\x03\x04 not a project")) << "the stray file was touched";

    clickCardPart(l.damagedId, ProjectCardDelegate::Part::Card);
    const QString reason = I18n::t(QStringLiteral("home.fichierIllisible"));
    ASSERT_TRUE(waitFor([&reason] { return toastSays(reason); })) << shownToasts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(toastSays(QStringLiteral("Baptême Hugo")));
    EXPECT_NE(screenAs<HomePage>(), nullptr) << "left home for a file that cannot open";
    screenshotInEveryLook(QStringLiteral("damaged"));

    clickCardPart(l.goodId, ProjectCardDelegate::Part::Card);
    ASSERT_TRUE(waitFor([] { return screenAs<EditorPage>() != nullptr; }));
    ASSERT_TRUE(waitFor([&l] {
        const auto& path = root().openProject().currentFilePath();
        return path && QFileInfo(*path).canonicalFilePath() == QFileInfo(l.goodPath).canonicalFilePath();
    }));
    EXPECT_EQ(root().templates().currentTemplate().elements.size(), 1u);
    EXPECT_EQ(readAll(l.goodPath), goodBytes);
}

// A projects folder that refuses writes: saving the open project says it
// failed because the folder refuses it, the edits stay (and stay marked
// unsaved), the file on disk is the one from before; once the folder takes
// writes again, the same button saves.
TEST(BadInput, ReadOnlyProjectsFolderKeepsTheEditsAndTheFile)
{
    const Library& l = library();
    ASSERT_FALSE(l.goodId.isEmpty()) << "needs the library of the first journey";
    ASSERT_TRUE(waitFor([] { return screenAs<EditorPage>() != nullptr; }));
    const QByteArray before = readAll(l.goodPath);
    click(find(QStringLiteral("toolPhotoZone")));
    ASSERT_TRUE(root().openProject().isDirty());
    const size_t edited = root().templates().currentTemplate().elements.size();
    const QStringList filesBefore = QDir(projectsDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name);

    const QString failed = I18n::t(QStringLiteral("savePrompt.echecAccesRefuse"));
    {
        ReadOnlyFolder readOnly(projectsDir());
        if (!readOnly.holds())
            GTEST_SKIP() << "this file system lets every write through";
        QWidget* save = find(QStringLiteral("toolbar-btn-save"));
        ASSERT_NE(save, nullptr);
        click(save);
        ASSERT_TRUE(waitFor([&failed] { return toastSays(failed); }))
            << "no failure said; toasts: " << shownToasts().join(QLatin1Char('|')).toStdString();
        screenshotInEveryLook(QStringLiteral("save-failed"));
        EXPECT_TRUE(root().openProject().isDirty()) << "a failed save marked the project saved";
        EXPECT_EQ(root().templates().currentTemplate().elements.size(), edited);
        EXPECT_EQ(readAll(l.goodPath), before) << "the file changed";
        EXPECT_TRUE(save->isEnabled());
    }
    EXPECT_EQ(QDir(projectsDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name), filesBefore)
        << "a failed save left a file behind";

    click(find(QStringLiteral("toolbar-btn-save")));
    ASSERT_TRUE(waitFor([] { return !root().openProject().isDirty(); })) << "the save after the failure did not land";
    EXPECT_EQ(readProject(l.goodPath).elements.size(), edited);
}

// The image service does not answer: the AI background dialog says so in a
// sentence and stays open with the prompt, and the layout is untouched.
TEST(BadInput, ImageServiceUnreachableIsSaidPlainly)
{
    if (!unreachable().contains(QStringLiteral("images")))
        GTEST_SKIP() << "runs under ctest's vellumo_e2e_BadInput, where the image service is unreachable";
    ASSERT_TRUE(waitFor([] { return screenAs<EditorPage>() != nullptr; }));
    const Template before = root().templates().currentTemplate();
    QWidget* open = find(QStringLiteral("toolbar-btn-fondia"));
    ASSERT_NE(open, nullptr) << "no AI background button";
    click(open);
    ASSERT_TRUE(waitFor([] { return find(QStringLiteral("fondia-prompt")) != nullptr; })) << "no AI background dialog";
    auto* prompt = find<QPlainTextEdit>(QStringLiteral("fondia-prompt"));
    ASSERT_NE(prompt, nullptr);
    prompt->setFocus();
    QTest::keyClicks(prompt, QStringLiteral("boho wedding, dried flowers"));
    click(find(QStringLiteral("fondia-generate")));
    const QString noAnswer = I18n::t(QStringLiteral("fondIA.erreur.E_RESEAU"));
    ASSERT_TRUE(waitFor([&noAnswer] {
        QLabel* error = find<QLabel>(QStringLiteral("fondia-error"));
        return error && error->text() == noAnswer;
    }, 30000)) << "the failure was not said";
    screenshotInEveryLook(QStringLiteral("fondia-failed"));
    EXPECT_EQ(root().templates().currentTemplate().elements.size(), before.elements.size());
    EXPECT_NE(find(QStringLiteral("fondia-prompt")), nullptr) << "the dialog closed on a failure";
    key(Qt::Key_Escape);
    EXPECT_TRUE(waitFor([] { return find(QStringLiteral("fondia-prompt")) == nullptr; }));
}

// The catalogue does not answer: the image library's catalogue says it is
// offline and the refresh says the network is unavailable, in words; the
// library stays usable and the layout is untouched.
TEST(BadInput, CatalogueUnreachableIsSaidPlainly)
{
    if (!unreachable().contains(QStringLiteral("catalogue")))
        GTEST_SKIP() << "runs under ctest's vellumo_e2e_BadInput, where the catalogue is unreachable";
    ASSERT_TRUE(waitFor([] { return screenAs<EditorPage>() != nullptr; }));
    const size_t before = root().templates().currentTemplate().elements.size();
    click(find(QStringLiteral("toolImage")));
    ImageLibraryModal* library = nullptr;
    ASSERT_TRUE(waitFor([&library] { return (library = shownOverlay<ImageLibraryModal>()) != nullptr; })) << "no image library";
    click(find(QStringLiteral("image-library-rail-catalog")));
    click(find(QStringLiteral("image-library-refresh")));
    const QString offline = I18n::t(QStringLiteral("imageLibrary.syncOffline"));
    ASSERT_TRUE(waitFor([&offline] {
        QLabel* status = find<QLabel>(QStringLiteral("image-library-sync-status"));
        return status && status->text() == offline && find(QStringLiteral("image-library-refresh"))->isEnabled();
    }, 30000)) << "the failed refresh was not said";
    auto* banner = find<QLabel>(QStringLiteral("image-library-offline"));
    ASSERT_NE(banner, nullptr) << "no offline banner over the catalogue";
    EXPECT_EQ(banner->text(), I18n::t(QStringLiteral("imageLibrary.catalogOffline")));
    screenshotInEveryLook(QStringLiteral("catalogue-offline"));
    QTest::keyClick(library, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([] { return shownOverlay<ImageLibraryModal>() == nullptr; }));
    EXPECT_EQ(root().templates().currentTemplate().elements.size(), before);
}

// The engine takes the upload and drops the connection before answering:
// the result says the mask did not go, in words, and the project is not
// marked published.
TEST(BadInput, EngineDroppingMidUploadIsSaidPlainly)
{
    const Library& l = library();
    ASSERT_FALSE(l.goodId.isEmpty()) << "needs the library of the first journey";
    ASSERT_TRUE(waitFor([] { return screenAs<EditorPage>() != nullptr; }));
    test::FakeLiveEngine& engine = world().peers->engine;
    const QString event = QStringLiteral("ev-lea");
    engine.addEvent({{"id", event.toStdString()}, {"name", "Anniversaire Léa"}, {"status", "ready"}});
    const QString uploads = test::FakeLiveEngine::path(QStringLiteral("/events/") + event + QStringLiteral("/masks"));

    ASSERT_TRUE(publishWired()) << "the editor's publish button is missing or disabled";
    PublishDialog* dialog = openPublishDialog();
    ASSERT_NE(dialog, nullptr);
    pickEventAndModes(*dialog, event, {QStringLiteral("photo_no_ai")});
    // From here the engine reads each request on the event's masks, then
    // hangs up in the middle of its answer.
    engine.server().setStatus(uploads, 200, R"({"mask": {"id": "never-told", "mode": "photo_no_ai"}})");
    engine.server().setDropConnection(uploads, 0);
    click(dialogButton(*dialog, QStringLiteral("pd-publish")));
    ASSERT_TRUE(waitFor([dialog] { return dialog->step() == PublishDialog::Step::Results; }, 60000));
    engine.server().clearStatus(uploads);
    screenshotInEveryLook(QStringLiteral("results"));

    QLabel* heading = nullptr;
    ASSERT_TRUE(waitFor([&heading] { return (heading = find<QLabel>(QStringLiteral("pd-result-heading"))) != nullptr; }));
    EXPECT_EQ(heading->text(), I18n::t(QStringLiteral("publish.result.allFailed")));
    const QStringList rows = resultRows(*dialog);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows.front().contains(I18n::t(QStringLiteral("publish.result.noAnswer")))) << rows.front().toStdString();
    EXPECT_TRUE(engine.masks(event).isEmpty());
    click(dialogButton(*dialog, QStringLiteral("pd-close")));
    ASSERT_TRUE(waitFor([] { return shownOverlay<PublishDialog>() == nullptr; }));
    EXPECT_NE(readProject(l.goodPath).metadata.value("status", std::string()), "published");
}
