// The repatriation dialog over a real library and scratch folders: when it
// shows, what its rows offer, removals that touch no file, and the summary
// of a move where one project cannot be moved; and its list, by the mouse
// and the keyboard, scrolling inside a dialog that keeps within the window.

#include "ProjectsUiTestSupport.h"

#include "kit/ConfirmModal.h"
#include "projects/ui/RepatriationList.h"
#include "projects/ui/RepatriationModal.h"
#include "support/DialogChecks.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace vellumo;
using namespace vellumo::test;
using State = RepatriationModal::State;

namespace {

QStringList kindsOf(RepatriationList* list)
{
    QStringList out;
    for (int i = 0; i < list->reports()->rowCount(); ++i)
        out << list->reports()->index(i).data(RepatriationListModel::KindRole).toString();
    return out;
}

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

    RepatriationList* list() const { return modal->dialog()->list(); }
    QStringList rowKinds() const { return kindsOf(list()); }
    QModelIndex row(int i) const { return list()->reports()->index(i); }
    static QString badgeOf(const QModelIndex& row) { return row.data(RepatriationListModel::BadgeRole).toString(); }
    static bool removable(const QModelIndex& row) { return row.data(RepatriationListModel::RemovableRole).toBool(); }
    static bool outlined(const QModelIndex& row) { return row.data(RepatriationListModel::WarningRole).toBool(); }
    // A click on the "Retirer de la liste" button of row `i`.
    void clickRemove(int i)
    {
        list()->scrollTo(row(i));
        const QRect button = list()->removeRect(i);
        ASSERT_FALSE(button.isEmpty());
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, button.center());
        settle();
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
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(removable(row(i)));
        EXPECT_TRUE(list()->removeRect(i).isEmpty());
        EXPECT_FALSE(outlined(row(i)));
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
    EXPECT_FALSE(removable(row(0)));
    EXPECT_EQ(badgeOf(row(1)), QStringLiteral("Doublon d'index"));
    EXPECT_TRUE(outlined(row(1)));

    // From the keyboard: the same question; cancelled, the focus is back
    // on the list, on the same row.
    list()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list(), Qt::Key_Down);
    QTest::keyClick(list(), Qt::Key_Delete);
    settle();
    ASSERT_NE(modal->question(), nullptr);
    modal->question()->cancelButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(modal->question()->cancelButton(), Qt::Key_Space);
    settle();
    EXPECT_EQ(modal->question(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), list());
    EXPECT_EQ(list()->currentIndex().row(), 1);
    EXPECT_EQ(rowKinds(), (QStringList {"movable", "duplicate"}));

    clickRemove(1);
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

// Files moved, with the program closed, to a folder it may not read: they
// may well be there, so the missing are removed without them, yet each row
// can still be taken off the list, by its button or the Delete key, after
// the usual question, without a file touched.
TEST_F(RepatriationModalTest, AFileOutOfReachSaysWhyAndWhereAndCanStillBeRemoved)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString foreign = elsewhere.path() + "/Serveur";
    QDir().mkpath(foreign);
    const auto putThere = [&](const char* name, const char* id) {
        const QString path = foreign + '/' + name + ".vlmo";
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(projectText(id, name)));
        return path;
    };
    // Two rows for one of them: one report, both entries removed with it.
    const QString mariage = putThere("Mariage", "a");
    const QString gala = putThere("Gala", "c");
    const auto addRow = [this](const char* id, const char* name, const QString& path, const char* updated) {
        exec(QStringLiteral("INSERT INTO projects (id, name, file_path, created_at, updated_at) VALUES (?, ?, ?, 'x', ?)"),
            {QString::fromLatin1(id), QString::fromLatin1(name), path, QString::fromLatin1(updated)});
    };
    addRow("a", "Mariage", mariage, "2024-03-01");
    addRow("a2", "Mariage (ancienne entrée)", mariage, "2023-01-01");
    addRow("c", "Gala", gala, "2024-02-01");
    // And one that is really gone.
    const QString gone = saveProject("b", "Salon", outside());
    exec(QStringLiteral("UPDATE projects SET updated_at = '2024-01-01' WHERE id = 'b'"));
    QFile::remove(gone);
    const auto ids = [this] {
        QStringList out;
        for (const ProjectEntry& e : wait(projets.listerProjets()))
            out << e.id;
        out.sort();
        return out;
    };
    const auto confirm = [this](const QString& name) {
        ConfirmModal* question = modal->question();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->titleLabel()->text(), QStringLiteral("Retirer de la bibliothèque ?"));
        auto* message = question->findChild<QLabel*>(QStringLiteral("confirm-modal-message"));
        ASSERT_NE(message, nullptr);
        EXPECT_TRUE(message->text().contains(name)) << message->text().toStdString();
        EXPECT_TRUE(message->text().endsWith(QStringLiteral("Aucun fichier n'est supprimé."))) << message->text().toStdString();
        click(question->confirmButton());
        ASSERT_TRUE(QTest::qWaitFor([&] { return modal->question() == nullptr; }, 10000));
        settle();
    };

    mount();
    files->calls.clear();
    ASSERT_EQ(modal->state(), State::List);
    ASSERT_EQ(rowKinds(), (QStringList {"unreachable", "unreachable", "missing"}));
    EXPECT_EQ(badgeOf(row(0)), QStringLiteral("Inaccessible"));
    EXPECT_NE(badgeOf(row(0)), badgeOf(row(2)));
    const QString reason = row(0).data(RepatriationListModel::ReasonRole).toString();
    EXPECT_TRUE(reason.contains(QDir::toNativeSeparators(foreign))) << reason.toStdString();
    EXPECT_TRUE(reason.startsWith(QStringLiteral("Vellumo n'a pas le droit de lire"))) << reason.toStdString();
    EXPECT_TRUE(row(2).data(RepatriationListModel::ReasonRole).toString().isEmpty());
    // The reason is read whole: its row is taller than the other.
    EXPECT_GT(list()->visualRect(row(0)).height(), list()->visualRect(row(2)).height());
    for (int i : {0, 1}) {
        EXPECT_TRUE(removable(row(i)));
        EXPECT_TRUE(outlined(row(i)));
        EXPECT_FALSE(list()->removeRect(i).isEmpty());
        // The button keeps clear of the badge and of the texts.
        const RepatriationRowDelegate::Geometry g =
            RepatriationRowDelegate::geometry(row(i), list()->visualRect(row(i)), list()->font());
        EXPECT_FALSE(g.remove.intersects(g.badge));
        EXPECT_FALSE(g.remove.intersects(g.reason));
        EXPECT_LE(g.badge.right(), g.remove.left());
    }
    EXPECT_FALSE(modal->dialog()->repatriateButton()->isEnabled());

    // "Tout retirer les introuvables" leaves the files out of reach alone.
    click(modal->dialog()->removeAllMissingButton());
    ASSERT_NE(modal->question(), nullptr);
    click(modal->question()->confirmButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return modal->question() == nullptr; }, 10000));
    settle();
    EXPECT_EQ(modal->state(), State::List);
    EXPECT_EQ(rowKinds(), (QStringList {"unreachable", "unreachable"}));
    EXPECT_FALSE(modal->dialog()->removeAllMissingButton()->isVisible());
    EXPECT_EQ(ids(), (QStringList {"a", "a2", "c"}));

    // Its own button: both of its entries go.
    clickRemove(0);
    confirm(QStringLiteral("Mariage"));
    EXPECT_EQ(rowKinds(), QStringList {"unreachable"});
    EXPECT_EQ(ids(), QStringList {"c"});

    // The Delete key on the current row; the last removal hides the dialog.
    list()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list(), Qt::Key_Delete);
    settle();
    confirm(QStringLiteral("Gala"));
    EXPECT_EQ(modal->state(), State::Hidden);
    EXPECT_TRUE(ids().isEmpty());

    EXPECT_TRUE(QFile::exists(mariage));
    EXPECT_TRUE(QFile::exists(gala));
    for (FileOp op : {FileOp::Write, FileOp::Rename, FileOp::RenameNoReplace, FileOp::Remove, FileOp::Copy})
        EXPECT_EQ(files->count(op), 0) << int(op);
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

namespace {

std::vector<ExternalProjectReport> reportsOf(const QList<ExternalProjectReport::Kind>& kinds)
{
    std::vector<ExternalProjectReport> out;
    for (int i = 0; i < kinds.size(); ++i) {
        const QString id = QStringLiteral("p%1").arg(i);
        out.push_back({id, {id}, QStringLiteral("Projet %1").arg(i),
            QStringLiteral("/media/ancienne-cle/Vellumo/projects/Projet %1.vlmo").arg(i),
            kinds[i] != ExternalProjectReport::Kind::Missing, kinds[i]});
    }
    return out;
}

// The dialog alone, fed its reports: what it does with them is the
// controller's business, tested above.
class RepatriationListTest : public WindowFixture
{
protected:
    void TearDown() override
    {
        if (dialog)
            dialog->dismiss();
        settle();
        WindowFixture::TearDown();
    }
    void open(const std::vector<ExternalProjectReport>& reports)
    {
        dialog = new RepatriationDialog({[this](int row) { removed << row; }, [] {}, [] {}, [] {}, [] {}});
        dialog->openOver(page);
        dialog->showList(reports);
        settle();
    }
    RepatriationList* list() const { return dialog->list(); }
    QScrollArea* dialogScroll() const { return dialog->box()->findChild<QScrollArea*>(); }
    // Tab from the dialog until the list holds the focus.
    void tabToList()
    {
        for (int i = 0; i < 8 && QApplication::focusWidget() != list(); ++i) {
            QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : dialog.data();
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        ASSERT_EQ(QApplication::focusWidget(), list());
    }

    QPointer<RepatriationDialog> dialog;
    QList<int> removed;
};

} // namespace

TEST_F(RepatriationListTest, AListLongerThanTheWindowScrollsInsideTheDialog)
{
    using Kind = ExternalProjectReport::Kind;
    QList<Kind> kinds(60, Kind::Movable);
    kinds[3] = Kind::Missing;
    window->resize(900, 520);
    open(reportsOf(kinds));

    const QRect box = dialog->box()->geometry();
    EXPECT_GE(box.top(), 0);
    EXPECT_LE(box.bottom(), dialog->height());
    EXPECT_LE(box.width(), RepatriationDialog::MAX_WIDTH);
    // The list scrolls, the dialog around it does not: its answers stay in sight.
    EXPECT_GT(list()->verticalScrollBar()->maximum(), 0);
    ASSERT_NE(dialogScroll(), nullptr);
    EXPECT_EQ(dialogScroll()->verticalScrollBar()->maximum(), 0);
    for (QWidget* part : {static_cast<QWidget*>(dialog->laterButton()), static_cast<QWidget*>(dialog->repatriateButton()),
             static_cast<QWidget*>(dialog->removeAllMissingButton())}) {
        ASSERT_TRUE(part->isVisible());
        const QRect at(part->mapTo(dialog.data(), QPoint(0, 0)), part->size());
        EXPECT_TRUE(box.contains(at)) << part->objectName().toStdString();
    }
    // Rows are drawn, not built: the list holds no widget per row.
    EXPECT_LT(list()->findChildren<QWidget*>().size(), 12);

    // A taller window gives the list more room; a short list asks for no more than its rows.
    window->resize(900, 900);
    settle();
    EXPECT_GT(dialog->box()->height(), box.height());
    EXPECT_EQ(dialogScroll()->verticalScrollBar()->maximum(), 0);
    dialog->showList(reportsOf({Kind::Movable, Kind::Missing}));
    settle();
    EXPECT_EQ(list()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(list()->height(), list()->contentHeight());
}

TEST_F(RepatriationListTest, EachRemovableRowIsReachedByTheKeyboardAndTheMouse)
{
    using Kind = ExternalProjectReport::Kind;
    open(reportsOf({Kind::Movable, Kind::Missing, Kind::Duplicate, Kind::Unreachable}));
    tabToList();
    EXPECT_EQ(list()->currentIndex().row(), 0);
    // A movable row has no button: Enter, Space and Delete do nothing there.
    QTest::keyClick(list(), Qt::Key_Delete);
    QTest::keyClick(list(), Qt::Key_Space);
    EXPECT_TRUE(removed.isEmpty());
    ASSERT_NE(list()->currentRing(), nullptr);

    QTest::keyClick(list(), Qt::Key_Down);
    ASSERT_EQ(list()->currentIndex().row(), 1);
    // The ring surrounds the button the keys press.
    QWidget* ring = list()->currentRing();
    ASSERT_NE(ring, nullptr);
    const QRect button(list()->viewport()->mapTo(ring->parentWidget(), list()->removeRect(1).topLeft()),
        list()->removeRect(1).size());
    EXPECT_TRUE(ring->geometry().contains(button));
    for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Space, Qt::Key_Return})
        QTest::keyClick(list(), key);
    EXPECT_EQ(removed, (QList<int> {1, 1, 1}));

    // Every row that cannot be moved has its button, a file out of reach too.
    QTest::keyClick(list(), Qt::Key_End);
    QTest::keyClick(list(), Qt::Key_Enter);
    EXPECT_EQ(removed.last(), 3);
    QTest::keyClick(list(), Qt::Key_Up);
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(removed.last(), 2);

    // The mouse: a press and a release on the same button.
    removed.clear();
    list()->scrollToTop();
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->removeRect(1).center());
    EXPECT_EQ(removed, QList<int> {1});
    EXPECT_EQ(list()->currentRing(), nullptr);
    QTest::mousePress(list()->viewport(), Qt::LeftButton, {}, list()->removeRect(1).center());
    QTest::mouseRelease(list()->viewport(), Qt::LeftButton, {}, list()->removeRect(2).center());
    EXPECT_EQ(removed, QList<int> {1});

    // Nothing while the dialog is busy.
    dialog->setBusy(true);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->removeRect(2).center());
    list()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(removed, QList<int> {1});
}
