// The repatriation dialog over a real library and scratch folders: when it
// shows, what its rows offer, removals that touch no file, and the summary
// of a move where one project cannot be moved.

#include "ProjectsUiTestSupport.h"

#include "kit/ConfirmModal.h"
#include "projects/ui/RepatriationModal.h"
#include "support/DialogChecks.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace vellumo;
using namespace vellumo::test;
using State = RepatriationModal::State;

namespace {

class RepatriationModalTest : public ProjectsUiTest
{
protected:
    void TearDown() override
    {
        delete modal;
        settle();
        ProjectsUiTest::TearDown();
    }

    RepatriationModal* mount()
    {
        modal = new RepatriationModal(page, projets, library);
        waitChecked();
        return modal;
    }
    // Waits for the end of the next check (which may have come already).
    void waitChecked()
    {
        const int next = ++expected;
        ASSERT_TRUE(QTest::qWaitFor([&] { return modal->checkCount() >= next; }, 10000));
        settle();
    }
    QString outside() const { return scratch.path() + "/Clé USB"; }

    QStringList rowKinds() const
    {
        QStringList out;
        for (QWidget* row : modal->dialog()->rows())
            out << row->property("kind").toString();
        return out;
    }
    QWidget* row(int i) const { return modal->dialog()->rows().value(i); }
    static QString badgeOf(QWidget* row)
    {
        auto* badge = row->findChild<QLabel*>(QStringLiteral("repatriation-row-badge"));
        return badge ? badge->text() : QString();
    }
    static QPushButton* removeOf(QWidget* row)
    {
        return row->findChild<QPushButton*>(QStringLiteral("repatriation-row-remove"));
    }
    void click(QPushButton* button)
    {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    qint64 rowCount()
    {
        return wait(library.runStore([](Database& db) {
            return db.selectValue(QStringLiteral("SELECT COUNT(*) FROM projects"))->toInteger();
        }));
    }
    // A second row for the file of `id`, written later so the first stays the one kept.
    void duplicateRow(const QString& id, const QString& newId, const QString& path)
    {
        exec(QStringLiteral("INSERT INTO projects (id, name, file_path, created_at, updated_at) "
                            "VALUES (?, 'Copie fantôme', ?, 'x', '2000-01-01')"),
            {newId, path});
    }

    RepatriationModal* modal = nullptr;
    int expected = 0;
};

} // namespace

TEST_F(RepatriationModalTest, AllProjectsInsideShowNothing)
{
    saveProject("a", "Mariage");
    saveProject("b", "Salon");
    mount();
    EXPECT_EQ(modal->state(), State::Hidden);
    EXPECT_EQ(modal->dialog(), nullptr);
}

TEST_F(RepatriationModalTest, AnotherProjectsFolderListsTheFormerOnesAtOnce)
{
    saveProject("a", "Mariage");
    saveProject("b", "Salon");
    mount();
    ASSERT_EQ(modal->state(), State::Hidden);

    setProjectsDir(scratch.path() + "/Nouveau dossier");
    projets.notifyProjectsDirChanged();
    waitChecked();
    ASSERT_EQ(modal->state(), State::List);
    ASSERT_NE(modal->dialog(), nullptr);
    EXPECT_EQ(rowKinds(), (QStringList {"movable", "movable"}));
    EXPECT_EQ(modal->dialog()->titleLabel()->text(), QStringLiteral("Projets hors bibliothèque"));
    EXPECT_TRUE(modal->dialog()->repatriateButton()->isEnabled());
    EXPECT_FALSE(modal->dialog()->removeAllMissingButton()->isVisible());
    EXPECT_LE(modal->dialog()->box()->width(), RepatriationDialog::MAX_WIDTH);
    for (QWidget* r : modal->dialog()->rows()) {
        EXPECT_EQ(removeOf(r), nullptr);
        EXPECT_FALSE(r->property("warning").toBool());
    }

    // "Later" hides it until the next check, and changes nothing.
    QSignalSpy changed(modal, &RepatriationModal::libraryChanged);
    click(modal->dialog()->laterButton());
    EXPECT_EQ(modal->state(), State::Hidden);
    EXPECT_EQ(changed.count(), 0);
    projets.notifyProjectsDirChanged();
    waitChecked();
    EXPECT_EQ(modal->state(), State::List);
}

TEST_F(RepatriationModalTest, ADuplicateCanOnlyBeRemovedAndRemovalTouchesNoFile)
{
    const QString path = saveProject("a", "Mariage", outside());
    duplicateRow("a", "ghost", path);
    mount();
    ASSERT_EQ(modal->state(), State::List);
    ASSERT_EQ(rowKinds(), (QStringList {"movable", "duplicate"}));
    EXPECT_EQ(removeOf(row(0)), nullptr);
    EXPECT_EQ(badgeOf(row(1)), QStringLiteral("Doublon d'index"));
    EXPECT_TRUE(row(1)->property("warning").toBool());

    click(removeOf(row(1)));
    ConfirmModal* question = modal->question();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->titleLabel()->text(), QStringLiteral("Retirer de la bibliothèque ?"));
    click(question->confirmButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return modal->question() == nullptr; }, 10000));
    settle();
    EXPECT_EQ(rowKinds(), QStringList {"movable"});
    EXPECT_EQ(rowCount(), 1);
    EXPECT_TRUE(fileExists(path));
    EXPECT_EQ(files->count(FileOp::Remove), 0);
}

TEST_F(RepatriationModalTest, NothingMovableKeepsTheMoveDisabledAndTheLastRemovalHides)
{
    const QString path = saveProject("a", "Mariage", outside());
    duplicateRow("a", "ghost", path);
    QFile::remove(path);
    mount();
    ASSERT_EQ(modal->state(), State::List);
    // Both rows of the missing file make one report.
    ASSERT_EQ(rowKinds(), QStringList {"missing"});
    EXPECT_EQ(badgeOf(row(0)), QStringLiteral("Introuvable"));
    EXPECT_FALSE(modal->dialog()->repatriateButton()->isEnabled());
    EXPECT_TRUE(modal->dialog()->removeAllMissingButton()->isVisible());

    QSignalSpy changed(modal, &RepatriationModal::libraryChanged);
    click(modal->dialog()->removeAllMissingButton());
    ASSERT_NE(modal->question(), nullptr);
    click(modal->question()->confirmButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return modal->state() == State::Hidden; }, 10000));
    EXPECT_EQ(rowCount(), 0);
    EXPECT_EQ(modal->dialog(), nullptr);
    // Told once, for both rows.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(RepatriationModalTest, AMoveCountsWhatFailedAndLeavesItWhereItWas)
{
    const QString a = saveProject("a", "Mariage", outside());
    const QString b = saveProject("b", "Salon", outside());
    const QString c = saveProject("c", "Gala", outside());
    files->fault = [b](FileOp op, const QString& path, const QString&) {
        if ((op == FileOp::Rename || op == FileOp::RenameNoReplace || op == FileOp::Copy) && path == b)
            throw ioFailure(QStringLiteral("fichier ouvert ailleurs"));
    };
    mount();
    ASSERT_EQ(rowKinds(), (QStringList {"movable", "movable", "movable"}));
    QSignalSpy states(modal, &RepatriationModal::stateChanged);
    QSignalSpy changed(modal, &RepatriationModal::libraryChanged);
    click(modal->dialog()->repatriateButton());
    EXPECT_EQ(modal->state(), State::Moving);
    EXPECT_TRUE(modal->dialog()->isBusy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return modal->state() == State::Summary; }, 10000));
    settle();

    ASSERT_TRUE(modal->summary());
    EXPECT_EQ(modal->summary()->ok, 2);
    EXPECT_EQ(modal->summary()->fail, 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(modal->dialog()->titleLabel()->text(), QStringLiteral("Rapatriement terminé"));
    EXPECT_EQ(modal->dialog()->successLine()->text(), QStringLiteral("2 projets rapatriés dans la bibliothèque."));
    EXPECT_EQ(modal->dialog()->failLine()->text(), QStringLiteral("1 projet n'a pas pu être déplacé."));
    EXPECT_TRUE(modal->dialog()->failLine()->isVisible());
    EXPECT_TRUE(fileExists(b));
    EXPECT_FALSE(fileExists(a));
    EXPECT_FALSE(fileExists(c));
    const auto listed = wait(projets.listerProjets());
    for (const ProjectEntry& e : listed)
        EXPECT_EQ(e.file_path.startsWith(projectsDir()), e.id != "b") << e.id.toStdString();

    click(modal->dialog()->doneButton());
    EXPECT_EQ(modal->state(), State::Hidden);
    ASSERT_GE(states.count(), 3);
}

TEST_F(RepatriationModalTest, AFileOutOfReachSaysWhyAndWhereAndIsNeverForgotten)
{
    // Moved, with the program closed, to a folder it may not read.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString foreign = elsewhere.path() + "/Serveur";
    QDir().mkpath(foreign);
    const QString kept = foreign + "/Mariage.vlmo";
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(projectText("a", "Mariage")));
    file.close();
    exec(QStringLiteral("INSERT INTO projects (id, name, file_path, created_at, updated_at) "
                        "VALUES ('a', 'Mariage', ?, 'x', '2024-02-01')"),
        {kept});
    // And one that is really gone.
    const QString gone = saveProject("b", "Salon", outside());
    exec(QStringLiteral("UPDATE projects SET updated_at = '2024-01-01' WHERE id = 'b'"));
    QFile::remove(gone);

    mount();
    ASSERT_EQ(modal->state(), State::List);
    ASSERT_EQ(rowKinds(), (QStringList {"unreachable", "missing"}));
    EXPECT_EQ(badgeOf(row(0)), QStringLiteral("Inaccessible"));
    EXPECT_NE(badgeOf(row(0)), badgeOf(row(1)));
    auto* reason = row(0)->findChild<QLabel*>(QStringLiteral("repatriation-row-reason"));
    ASSERT_NE(reason, nullptr);
    EXPECT_TRUE(reason->isVisible());
    EXPECT_TRUE(reason->text().contains(QDir::toNativeSeparators(foreign))) << reason->text().toStdString();
    EXPECT_TRUE(reason->text().startsWith(QStringLiteral("Vellumo n'a pas le droit de lire"))) << reason->text().toStdString();
    EXPECT_EQ(row(1)->findChild<QLabel*>(QStringLiteral("repatriation-row-reason")), nullptr);
    // Its row is neither moved nor offered for removal.
    EXPECT_EQ(removeOf(row(0)), nullptr);
    EXPECT_TRUE(row(0)->property("warning").toBool());
    EXPECT_FALSE(modal->dialog()->repatriateButton()->isEnabled());

    click(modal->dialog()->removeAllMissingButton());
    ASSERT_NE(modal->question(), nullptr);
    click(modal->question()->confirmButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return modal->question() == nullptr; }, 10000));
    settle();
    EXPECT_EQ(modal->state(), State::List);
    EXPECT_EQ(rowKinds(), QStringList {"unreachable"});
    EXPECT_FALSE(modal->dialog()->removeAllMissingButton()->isVisible());
    const auto listed = wait(projets.listerProjets());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, QStringLiteral("a"));
    EXPECT_TRUE(QFile::exists(kept));
}

// A long list, open and left alone in a small window, lays nothing out again.
TEST_F(RepatriationModalTest, ALongListIsQuietWhileNothingChanges)
{
    for (int i = 0; i < 25; ++i)
        saveProject("p" + std::to_string(i), "Projet " + std::to_string(i), outside());
    window->resize(900, 500);
    mount();
    ASSERT_EQ(modal->state(), State::List);
    RelayoutWatch watch;
    watch.watch(QStringLiteral("repatriation"), modal->dialog());
    EXPECT_EQ(watch.idleFor().value(QStringLiteral("repatriation")), 0);
}
