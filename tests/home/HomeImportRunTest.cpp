/*
 * Tests a HomeImportRun through hooks the fixture records. The files come from `chosen`, or from
 * `chooser` when it is set, and each toast, confirmation request and opened project is kept for
 * the checks. The cases check which report each kind of file gets: a toast for an unreadable file,
 * a titled confirmation otherwise. They also check that confirming a one-project report opens the
 * library copy, and that a start made while a run is waiting is ignored. A run is seen only
 * through its finished signal and running(), so each case waits for finished before reading what
 * the hooks kept.
 */
#include "home/HomeImportRun.h"

#include "HomeFlowTestSupport.h"

#include "kit/ConfirmModal.h"
#include "kit/I18n.h"
#include "projects/ProjectTags.h"

#include <QPromise>

namespace vellumo::test {
namespace {

class HomeImportRunTest : public HomeFlowTest
{
protected:
    // The lambdas capture `this` and read `chooser` and `chosen` when called, not when built, so a
    // test can swap either one between two runs of the same `run`.
    HomeImportRun::Hooks hooks()
    {
        HomeImportRun::Hooks h;
        h.chooseFiles = [this] {
            ++choices;
            // `choices` counts each request for files, so a test can tell a start that was ignored
            // from one that asked. Without a `chooser`, the answer is an already finished future
            // holding `chosen`.
            return chooser ? chooser() : QtFuture::makeReadyFuture(chosen);
        };
        h.showToast = [this](const QString& text) { toasts << text; };
        h.ask = [this](ConfirmModalProps props) { asked = std::move(props); };
        // Path and name are joined by '|' into one entry, so a test can check the path with
        // startsWith and the name with endsWith.
        h.openProject = [this](const QString& path, const QString& name) { opened << path + '|' + name; };
        return h;
    }

    // Writes a project file to import and answers its path.
    QString incoming(const std::string& file, const QByteArray& content)
    {
        const QString path = scratch.path() + "/in/" + QString::fromStdString(file);
        scratch.writeFile(path, content);
        return path;
    }

    // Runs one import to its end.
    void runImport()
    {
        bool finished = false;
        // The connection is made before start(), so an end reported during start() itself is still
        // seen.
        QObject::connect(&run, &HomeImportRun::finished, &run, [&] { finished = true; });
        run.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 10000));
        EXPECT_FALSE(run.running());
    }

    QStringList chosen;
    std::function<QFuture<QStringList>()> chooser;
    int choices = 0;
    QStringList toasts;
    std::optional<ConfirmModalProps> asked;
    QStringList opened;
    // Declared after every field its hooks touch, since members are built in declaration order.
    HomeImportRun run {projets, model, hooks()};
};

TEST_F(HomeImportRunTest, OneFileIsReportedByWhatBecameOfIt)
{
    saveProject("there", "Déjà là");
    listAgain();
    // Outcomes are named by translation keys, not by text, so the checks hold in any language. A
    // non-null `toast` means no report is expected, and a null one means a report is.
    const struct
    {
        const char* name;
        QByteArray content;
        std::optional<QString> openFolder;
        // The toast, else the report's title and message.
        const char* toast;
        const char* title;
        const char* message;
    } cases[] = {
        {"new", QByteArray::fromStdString(projectText("n1", "Nouveau")), std::nullopt, nullptr,
            "importBibliotheque.titre", "importBibliotheque.rangeHorsDossier"},
        {"new, a folder open", QByteArray::fromStdString(projectText("n2", "Rangé")), QStringLiteral("Salons"), nullptr,
            "importBibliotheque.titre", "importBibliotheque.rangeDansDossier"},
        {"already there", QByteArray::fromStdString(projectText("there", "Déjà là")), std::nullopt, nullptr,
            "importBibliotheque.dejaLaTitre", "importBibliotheque.dejaLa"},
        {"unreadable", "{ not a project", std::nullopt, "import.invalid", nullptr, nullptr},
    };
    // Each case imports its own file: f1.vlmo, f2.vlmo and so on.
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        asked.reset();
        // Only the 'new, a folder open' case runs with Salons as the open folder. Every other case
        // sets the scope back to no folder.
        model.setFolderScope({c.openFolder, false});
        chosen = {incoming("f" + std::to_string(++file) + ".vlmo", c.content)};
        runImport();
        if (c.toast) {
            EXPECT_EQ(toasts, QStringList{I18n::t(QString::fromLatin1(c.toast))});
            EXPECT_FALSE(asked);
            continue;
        }
        EXPECT_TRUE(toasts.isEmpty());
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->title.key(), QString::fromLatin1(c.title));
        ASSERT_EQ(asked->message.size(), 1u);
        EXPECT_EQ(asked->message[0].key(), QString::fromLatin1(c.message));
        // The message for a project filed in a folder must name that folder.
        if (c.openFolder)
            EXPECT_TRUE(asked->message[0].text().contains(*c.openFolder)) << asked->message[0].text().toStdString();
    }
    // The project imported with a folder open is filed in it, the other not.
    ASSERT_TRUE(stored("n2"));
    EXPECT_EQ(lireTagDossier(stored("n2")->tags), QStringLiteral("Salons"));
    ASSERT_TRUE(stored("n1"));
    EXPECT_FALSE(lireTagDossier(stored("n1")->tags));
}

TEST_F(HomeImportRunTest, TheReportOfOneProjectOpensTheLibraryCopy)
{
    chosen = {incoming("one.vlmo", QByteArray::fromStdString(projectText("one", "Unique")))};
    runImport();
    ASSERT_TRUE(asked && asked->onConfirm);
    EXPECT_TRUE(opened.isEmpty());
    asked->onConfirm();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].startsWith(projectsDir())) << opened[0].toStdString();
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral("|Unique"))) << opened[0].toStdString();
    // The list was asked again for the project that came in.
    listAgain([&] { return model.find(QStringLiteral("one")) != nullptr; });
}

TEST_F(HomeImportRunTest, OneImportRunsAtATime)
{
    // The promise is never finished at first, so the first start() stays waiting on it. The second
    // start() therefore finds a run going and must not ask for files again; `choices` stays at 1.
    QPromise<QStringList> choosing;
    choosing.start();
    chooser = [&] { return choosing.future(); };
    int ends = 0;
    QObject::connect(&run, &HomeImportRun::finished, &run, [&] { ++ends; });
    run.start();
    run.start();
    EXPECT_EQ(choices, 1);
    EXPECT_TRUE(run.running());

    // Nothing chosen: the run ends without a word.
    choosing.addResult(QStringList());
    choosing.finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends == 1; }, 5000));
    EXPECT_FALSE(run.running());
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_FALSE(asked);

    // A dialog that fails says the import is not possible, and ends the run too.
    chooser = [] {
        QPromise<QStringList> failing;
        failing.start();
        failing.setException(std::make_exception_ptr(std::runtime_error("no dialog")));
        failing.finish();
        return failing.future();
    };
    run.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends == 2; }, 5000));
    EXPECT_EQ(choices, 2);
    EXPECT_FALSE(run.running());
    EXPECT_EQ(toasts, QStringList{I18n::t(QStringLiteral("import.invalid"))});
}

} // namespace
} // namespace vellumo::test
