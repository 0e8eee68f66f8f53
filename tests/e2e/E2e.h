#pragma once

// What the journeys share: the running program (its shell, window `main` and
// page root, started by this executable's own main through run()), the fake
// peers it talks to, the scripted file dialogs, and the few gestures and
// look-ups every journey uses. Journeys are GoogleTest tests run inside the
// program's event loop once its start effect has ended; a group of journeys
// ("Library.*") runs in order on one library.

#include "application/root/RootTestSupport.h"
#include "core/Json.h"
#include "database/Database.h"
#include "kit/OverlayHost.h"
#include "document/ProjectFile.h"
#include "application/root/AppRoot.h"
#include "application/root/PageSwitch.h"
#include "home/ProjectCardDelegate.h"
#include "platform/DialogService.h"
#include "support/FakeCatalogue.h"
#include "support/FakeHttpServer.h"
#include "support/FakeLiveEngine.h"

#include <QFileDevice>
#include <QFuture>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

namespace vellumo {
class NativeShell;
}

namespace vellumo::e2e {

// The native file dialogs, answered from queues the journey fills first. A
// dialog asked with nothing queued is cancelled, and counted.
class ScriptedDialogs : public FileDialogBackend
{
public:
    QFuture<QStringList> open(const OpenDialogOptions& options) override;
    QFuture<QString> save(const SaveDialogOptions& options) override;

    void answerOpen(QStringList paths);
    void answerSave(QString path);

    int unanswered() const;
    std::optional<SaveDialogOptions> lastSave() const;

private:
    mutable std::mutex m_mutex;
    std::deque<QStringList> m_opens;
    std::deque<QString> m_saves;
    std::optional<SaveDialogOptions> m_lastSave;
    int m_unanswered = 0;
};

// The peers, on 127.0.0.1. Built before the program starts, so their
// addresses are in its configuration.
struct Peers
{
    test::FakeLiveEngine engine;
    test::FakeHttpServer catalogueServer;
    test::FakeCatalogue catalogue{catalogueServer};
    test::FakeHttpServer telemetry;
    test::FakeHttpServer updates;
    test::FakeHttpServer images;
    test::FakeHttpServer fonts;
};

struct World
{
    QString scratch;
    Peers* peers = nullptr;
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    NativeShell* shell = nullptr;
    QPointer<QMainWindow> window;
    QPointer<AppRoot> root;
};

World& world();

inline constexpr int LIMIT_MS = 20000;

// Spins the event loop until `condition` holds or `ms` ran out.
bool waitFor(const std::function<bool()>& condition, int ms = LIMIT_MS);
// Runs what the event loop already holds, and what that queues in turn,
// until nothing is left to run now (timers not yet due wait).
void settle();

// The page root of the running program.
inline AppRoot& root()
{
    return *world().root;
}

// The result of `future` once it has finished.
template <class T>
T await(QFuture<T> future)
{
    EXPECT_TRUE(waitFor([&future] { return future.isFinished(); }));
    return future.result();
}

// The visible widget of window `main` with this object name and class.
template <class T = QWidget>
T* find(const QString& name)
{
    if (!world().window)
        return nullptr;
    for (T* w : world().window->findChildren<T*>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

// The overlay of kind T shown over window `main`, if any.
template <class T>
T* shownOverlay()
{
    return world().root ? test::shownOverlay<T>(world().root) : nullptr;
}

// A real click in the middle of `widget` (or at `pos` in it), through the
// window, so that overlays and masks decide what it lands on.
void click(QWidget* widget, std::optional<QPoint> pos = std::nullopt);
void doubleClick(QWidget* widget, QPoint pos);
// Scrolls the scroll areas holding `widget` until it shows, as the wheel would.
void scrollIntoView(QWidget* widget);
// Keys to the widget that has the focus in window `main`.
void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Window `main` as a PNG in the build folder's screenshots, named after the
// running test and `step`; answers the path.
QString screenshot(const QString& step);
// The same picture in each look an operator meets: French and English, dark
// and light ("<step>-fr-dark", ...). The language and theme in use before
// come back afterwards.
void screenshotInEveryLook(const QString& step);

// The messages of the toasts shown over window `main`.
QStringList shownToasts();
// Whether a shown toast says `text` (the whole message or a part of it).
bool toastSays(const QString& text);

// Paths of the running program's root.
QString projectsDir();
QString trashDir();
QString databasePath();
// A connection of our own to kestrane.db, read only by convention.
std::unique_ptr<Database> openDatabase();

// The bytes of a file; empty when it cannot be read.
QByteArray readAll(const QString& path);

// A folder nobody may add, rename or remove files in while this lives, the
// super-user included (its permission bits are not enough for one: the
// folder is then marked immutable). holds() says whether that took.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(QString path);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool holds() const { return m_holds; }

private:
    bool refusesNewFiles() const;

    QString m_path;
    QFileDevice::Permissions m_permissions;
    bool m_immutable = false;
    bool m_holds = false;
};

// The screen the page root shows, as T; null when it shows another.
template <class T>
T* screenAs()
{
    return world().root ? qobject_cast<T*>(world().root->pageSwitch().screen()) : nullptr;
}

// The usage question of a first start answered "no" when it is shown.
void declineConsentIfAsked();
// The home screen, once it shows `count` project cards.
void waitForHomeCards(int count);
// A part of a project's card on the home screen, clicked.
void clickCardPart(const QString& id, ProjectCardDelegate::Part part);
// "Nouveau projet" on the home screen, then the new-project dialog's create
// button on what it proposes first (a blank page): the editor shows it.
void createBlankProject();
// The editor's way home.
QPushButton* editorHomeButton();
// An entry of the editor's file menu, as a hand reaches it: the menu
// unfolds, then the entry.
void clickFileMenuEntry(const QString& entry);

// The project file at `path`, read as the program reads it.
ProjectFile readProject(const QString& path);

// A step a journey could not take on screen because the control is not
// wired in this build; printed so that the run says what was bypassed.
void bypassed(const QString& what);

} // namespace vellumo::e2e
