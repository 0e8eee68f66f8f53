/*
 * Implements the helpers every journey shares: the one World of the run, file dialogs answered
 * from queues, waiting on and draining the event loop, clicks and keys sent through QTest,
 * screenshots in each language and theme, and a folder made to refuse new files. The gestures
 * check their preconditions with GoogleTest ASSERT macros, which in these void helpers mark the
 * test failed and return from the helper only, so the journey itself goes on. Each ScriptedDialogs
 * member takes the one mutex before touching its queues or counters. Screenshots drain the loop
 * and every CanvasStage before grabbing the window.
 */
#include "E2e.h"

#include "database/LocalDatabase.h"
#include "document/ProjectFileReader.h"
#include "editor/canvas/CanvasStage.h"
#include "kit/I18n.h"
#include "kit/Theme.h"
#include "kit/Toast.h"
#include "telemetry/TelemetryConsent.h"
#include "home/HomePage.h"
#include "home/ProjectCardListModel.h"
#include "core/Futures.h"
#include "projects/StoreFolders.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vellumo::e2e {

// A function-local static, built on the first call and shared by every journey of the executable.
World& world()
{
    static World instance;
    return instance;
}

// Hands out queued answers oldest first and ignores the options; with none queued it counts the
// call and answers an empty list, which the program reads as a cancelled dialog.
QFuture<QStringList> ScriptedDialogs::open(const OpenDialogOptions&)
{
    std::lock_guard lock(m_mutex);
    if (m_opens.empty()) {
        ++m_unanswered;
        return readyFuture(QStringList());
    }
    QStringList paths = m_opens.front();
    m_opens.pop_front();
    return readyFuture(paths);
}

QFuture<QString> ScriptedDialogs::save(const SaveDialogOptions& options)
{
    std::lock_guard lock(m_mutex);
    // Kept before the queue is checked, so lastSave reports the options of a cancelled dialog too.
    m_lastSave = options;
    if (m_saves.empty()) {
        ++m_unanswered;
        return readyFuture(QString());
    }
    QString path = m_saves.front();
    m_saves.pop_front();
    return readyFuture(path);
}

void ScriptedDialogs::answerOpen(QStringList paths)
{
    std::lock_guard lock(m_mutex);
    m_opens.push_back(std::move(paths));
}

void ScriptedDialogs::answerSave(QString path)
{
    std::lock_guard lock(m_mutex);
    m_saves.push_back(std::move(path));
}

// Counts open and save dialogs alike; nothing ever resets it.
int ScriptedDialogs::unanswered() const
{
    std::lock_guard lock(m_mutex);
    return m_unanswered;
}

std::optional<SaveDialogOptions> ScriptedDialogs::lastSave() const
{
    std::lock_guard lock(m_mutex);
    return m_lastSave;
}

bool waitFor(const std::function<bool()>& condition, int ms)
{
    // qWaitFor keeps processing events while it polls, so the program runs during the wait; false
    // once `ms` has passed without the condition holding.
    return QTest::qWaitFor(condition, ms);
}

void settle()
{
    QAbstractEventDispatcher* dispatcher = QCoreApplication::eventDispatcher();
    // No dispatcher means no loop is running yet, so there is nothing to drain.
    if (!dispatcher)
        return;
    // Done after two quiet turns in a row (the posted events some
    // dispatchers deliver without counting them may have queued more); a
    // bound, for a timer that re-arms itself at every turn.
    int quiet = 0;
    // Example: rounds that dispatch, dispatch, then find nothing twice stop after the fourth
    // round; a self-rearming timer keeps resetting `quiet`, so 500 rounds is the cap.
    for (int round = 0; round < 500 && quiet < 2; ++round) {
        const bool dispatched = dispatcher->processEvents(QEventLoop::AllEvents);
        // Posted events and deferred deletes are flushed explicitly, because processEvents' return
        // value may not count them.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        quiet = dispatched ? 0 : quiet + 1;
    }
}

void click(QWidget* widget, std::optional<QPoint> pos)
{
    ASSERT_NE(widget, nullptr);
    // A hidden widget is refused, since a real hand could not reach it.
    ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
    // Widget coordinates: the default is the centre of its own rectangle.
    const QPoint at = pos.value_or(widget->rect().center());
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
}

void doubleClick(QWidget* widget, QPoint pos)
{
    ASSERT_NE(widget, nullptr);
    // As a hand does it: a click, then the second press reported as a
    // double-click, then its release.
    QTest::mouseClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
}

void scrollIntoView(QWidget* widget)
{
    // Every enclosing QScrollArea, innermost first, is asked to show the widget; a null widget
    // does nothing.
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w))
            area->ensureWidgetVisible(widget);
}

void key(int k, Qt::KeyboardModifiers modifiers)
{
    QWidget* target = QApplication::focusWidget();
    // With nothing focused the keys go to the window; the assertion fails only if the window is
    // gone as well.
    if (!target)
        target = world().window;
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, Qt::Key(k), modifiers);
}

QString screenshot(const QString& step)
{
    const QString folder = QStringLiteral(VELLUMO_E2E_SHOTS);
    QDir().mkpath(folder);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Files are named "<suite>-<test>-<step>.png", or "run-<step>.png" outside a test.
    const QString name = test ? QString::fromLatin1(test->test_suite_name()) + QLatin1Char('-') + QString::fromLatin1(test->name())
                              : QStringLiteral("run");
    const QString path = folder + QLatin1Char('/') + name + QLatin1Char('-') + step + QStringLiteral(".png");
    // With no window nothing is saved, yet the path is still answered.
    if (world().window) {
        // What is queued or built off the thread lands first: a picture
        // shows the screen as the user would see it a moment later.
        settle();
        for (CanvasStage* stage : world().window->findChildren<CanvasStage*>())
            stage->settle();
        settle();
        world().window->grab().save(path);
    }
    return path;
}

void screenshotInEveryLook(const QString& step)
{
    I18n& i18n = *I18n::installed();
    const QString language = i18n.language();
    const QString theme = Theme::current();
    // Restyling the whole window is most of a picture's cost: the theme
    // changes as seldom as it can (the one in use, the other, the other
    // again in the next language, and back).
    QString shown = theme;
    // With the dark theme in use the pictures come out fr-dark, fr-light, en-light, en-dark, so
    // the theme changes only between languages' halves and at the end.
    for (const char* lang : {"fr", "en"}) {
        i18n.changeLanguage(QString::fromLatin1(lang));
        const QString other = shown == QLatin1String(Theme::DARK) ? QString::fromLatin1(Theme::LIGHT)
                                                                   : QString::fromLatin1(Theme::DARK);
        for (const QString& look : {shown, other}) {
            Theme::setTheme(look);
            screenshot(step + QLatin1Char('-') + QLatin1String(lang) + QLatin1Char('-') + look);
        }
        shown = other;
    }
    // Language and theme in use before are put back after the last picture.
    i18n.changeLanguage(language);
    Theme::setTheme(theme);
}

QStringList shownToasts()
{
    QStringList texts;
    if (world().window)
        for (Toast* toast : world().window->findChildren<Toast*>())
            if (toast->isVisible())
                texts << toast->messageText();
    return texts;
}

bool toastSays(const QString& text)
{
    const QStringList texts = shownToasts();
    // A substring match: one toast can satisfy both a check for the reason and a check for the
    // project's name.
    return std::any_of(texts.begin(), texts.end(), [&text](const QString& t) { return t.contains(text); });
}

namespace {

// The inode flags of a folder; false when this file system keeps none.
bool folderFlags(const QString& path, int& flags, bool write)
{
    // O_DIRECTORY makes the open fail unless the path is a folder.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    // The Linux inode-flag ioctls; they fail on file systems without such flags and, for setting
    // the immutable bit, without the right capability.
    const bool ok = ::ioctl(fd, write ? FS_IOC_SETFLAGS : FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

bool setImmutable(const QString& path, bool on)
{
    int flags = 0;
    if (!folderFlags(path, flags, false))
        return false;
    // Only the immutable bit changes; every other flag is written back as read.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    return folderFlags(path, flags, true);
}

} // namespace

ReadOnlyFolder::ReadOnlyFolder(QString path)
    : m_path(std::move(path))
    , m_permissions(QFile::permissions(m_path))
{
    // Read and execute for all: the folder stays listable and its files readable, but ordinary
    // users can add nothing.
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    // The immutable bit is tried only when the permission bits did not stop the probe, as for the
    // super-user; m_immutable records whether it was set, so the destructor clears only what this
    // set.
    if (!refusesNewFiles())
        m_immutable = setImmutable(m_path, true);
    // Checked again after both attempts, and only this result is what holds() reports.
    m_holds = refusesNewFiles();
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    // Immutability is lifted first, since an immutable folder refuses a change of permissions too.
    if (m_immutable)
        setImmutable(m_path, false);
    QFile::setPermissions(m_path, m_permissions);
}

bool ReadOnlyFolder::refusesNewFiles() const
{
    // A probe file written and removed at once; failing to create it is the proof the folder
    // refuses new files.
    QFile probe(m_path + QStringLiteral("/.write-probe"));
    if (!probe.open(QIODevice::WriteOnly))
        return true;
    probe.close();
    probe.remove();
    return false;
}

void declineConsentIfAsked()
{
    if (auto* consent = shownOverlay<TelemetryConsent>())
        click(consent->declineButton());
    // Waits even when no question was shown, passing at once then.
    ASSERT_TRUE(waitFor([] { return shownOverlay<TelemetryConsent>() == nullptr; }));
}

void waitForHomeCards(int count)
{
    ASSERT_TRUE(waitFor([] { return screenAs<HomePage>() != nullptr; }));
    // The count must match exactly, not merely reach `count`.
    ASSERT_TRUE(waitFor([count] { return screenAs<HomePage>()->cards()->rowCount() == count; }))
        << "cards shown: " << screenAs<HomePage>()->cards()->rowCount() << ", awaited " << count;
}

void clickCardPart(const QString& id, ProjectCardDelegate::Part part)
{
    HomePage* home = screenAs<HomePage>();
    ASSERT_NE(home, nullptr);
    const int row = home->cards()->rowOf(id);
    // rowOf answers a negative row when no card carries this id.
    ASSERT_GE(row, 0) << "no card for " << id.toStdString();
    // Scrolled to first, as a hand would, when the library is long.
    home->grid()->scrollTo(home->grid()->model()->index(row, 0));
    // The click waits until the centre of the part lies inside the viewport, then lands on the
    // viewport at that point, so the delegate's hit-testing picks the part.
    ASSERT_TRUE(waitFor([home, row, part] {
        return home->grid()->viewport()->rect().contains(home->partRect(row, part).center());
    })) << "the card did not scroll into view";
    click(home->grid()->viewport(), home->partRect(row, part).center());
}

void createBlankProject()
{
    HomePage* home = screenAs<HomePage>();
    ASSERT_NE(home, nullptr);
    click(home->newProjectButton());
    ASSERT_TRUE(waitFor([] { return find(QStringLiteral("npg-create")) != nullptr; })) << "no new-project dialog";
    click(find(QStringLiteral("npg-create")));
    ASSERT_TRUE(waitFor([] { return find(QStringLiteral("toolPhotoZone")) != nullptr; })) << "no editor";
}

QPushButton* editorHomeButton()
{
    return find<QPushButton>(QStringLiteral("toolbar-btn-home"));
}

void clickFileMenuEntry(const QString& entry)
{
    QWidget* menu = find(QStringLiteral("toolbar-btn-fichier"));
    ASSERT_NE(menu, nullptr);
    click(menu);
    ASSERT_TRUE(waitFor([&entry] { return find(entry) != nullptr; })) << entry.toStdString();
    click(find(entry));
}

ProjectFile readProject(const QString& path)
{
    const QByteArray bytes = readAll(path);
    // The string_view points into `bytes`, which lives until the call returns; an unreadable file
    // reads as empty input.
    return lireFichierProjet(std::string_view(bytes.constData(), size_t(bytes.size())));
}

QString projectsDir()
{
    return StoreFolders::platform().defaultProjectsDir();
}

QString trashDir()
{
    return StoreFolders::platform().trash();
}

QString databasePath()
{
    return LocalDatabase::defaultPath();
}

std::unique_ptr<Database> openDatabase()
{
    return Database::open(databasePath());
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // An unreadable file and an empty one both answer an empty array.
    return file.readAll();
}

void bypassed(const QString& what)
{
    std::fprintf(stdout, "[ bypass   ] %s\n", what.toUtf8().constData());
    // Flushed so the line shows in order among GoogleTest's own output.
    std::fflush(stdout);
}

} // namespace vellumo::e2e
