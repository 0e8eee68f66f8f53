#pragma once

#include "core/Json.h"
#include "shell/EtatFermeture.h"
#include "shell/PlatformServices.h"
#include "shell/SurveillanceFermeture.h"

#include <QAbstractNativeEventFilter>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QEvent;

namespace vellumo {
struct ApplicationContext;
}

namespace vellumo {

// The answer to one of the program's own commands.
struct CommandReply
{
    bool handled = false;
    Json value;    // null for both commands
    QString error; // "Command <name> not found" when not handled
};

// The native side of the program under the interface: window `main`, the
// close protocol, the program's own commands and the hand-over of a later
// launch. The interface reaches it through the page root.
//
// Window `main` destroyed by another program (a session manager, a window
// manager that crashed, `xdotool windowclose`) sends Qt no close request:
// the shell turns it into one, so that the program ends as a close would
// end it. A page that holds that request (it asks about unsaved changes)
// gets its window back, with nothing lost and nothing saved unasked.
class NativeShell : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    static constexpr const char* DEEP_LINK_PREFIX = "vellumo://";

    struct Options
    {
        std::chrono::milliseconds closeWatchdogDelay = SurveillanceFermeture::DELAI;
        // Replaces the watchdogs' own delay and forced exit (tests).
        SurveillanceFermeture::Attente watchdogWait;
        SurveillanceFermeture::Sortie watchdogExit;
        // Ends the program with the given code; by default ends the event
        // loop, or the process when no event loop runs.
        std::function<void(int)> exit;
    };

    explicit NativeShell(QObject* parent);
    NativeShell(Options options, QObject* parent);
    ~NativeShell() override;

    const EtatFermeture& etatFermeture() const { return *m_etat; }

    // Window `main`, once start-up created it.
    QMainWindow* mainWindow() const { return m_mainWindow; }
    void setMainWindow(QMainWindow* window);

    // The interface's close listener: while one is set, every close request
    // of window `main` is held and handed to it (after the event, from the
    // event loop), and the interface decides to keep or destroy the window.
    // Without one a close request closes the window and ends the program.
    // The handler is dropped when `context` is destroyed.
    void setCloseHandler(QObject* context, std::function<void()> handler);
    // Closes window `main` on the interface's decision; this is not a close
    // request. Answers whether the window closed.
    bool destroyMainWindow();

    // The configuration record and the capability set; null until start-up
    // built them.
    const ApplicationContext* context() const { return m_context; }
    void setContext(const ApplicationContext* context) { m_context = context; }

    // The platform services, set up by start-up in their order.
    PlatformServices& services() { return m_services; }
    const PlatformServices& services() const { return m_services; }
    DeepLinkService* deepLinks() const { return m_services.deepLinks; }

    // The program's own commands, by their exact name; any other name is
    // not handled and answers "Command <name> not found". Arguments are
    // ignored.
    CommandReply traiter_commande(const QString& name, const Json& arguments = Json());
    // Holds the current close request.
    void fermeture_retenue();
    // Ends the program with code 0.
    void quitter_vellumo();

    // Sees every event of every window from now on (the filter is installed
    // on the application); acts on close requests of window `main` only,
    // and on the native window of `main` destroyed from outside.
    void installWindowEventHandler();
    // Answers whether the event was consumed (a close held for the interface).
    bool sur_evenement_fenetre(QWidget* window, QEvent* event);
    // The native window of `main` was destroyed by someone else: a close
    // request of `main`, asked on the user's behalf.
    void sur_fenetre_detruite();
    // Whether window `main` has lost its native window and not had it back.
    bool fenetrePerdue() const { return m_fenetrePerdue; }

    // Native events of the window system (X11: a DestroyNotify of `main`).
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // A later launch handed over its arguments (program path first).
    void sur_seconde_instance(const QStringList& arguments, const QString& workingFolder);

signals:
    // The first argument of a later launch that begins with "vellumo://",
    // as received.
    void deepLinkReceived(const QString& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void callCloseHandler();
    // A new native window for `main`, shown where the lost one was.
    void restaurerFenetre();

    std::shared_ptr<EtatFermeture> m_etat;
    SurveillanceFermeture m_surveillance;
    std::function<void(int)> m_exit;
    QPointer<QMainWindow> m_mainWindow;
    const ApplicationContext* m_context = nullptr;
    PlatformServices m_services;
    QPointer<QObject> m_closeContext;
    std::function<void()> m_closeHandler;
    bool m_destroyingMainWindow = false;
    bool m_fenetrePerdue = false;
};

} // namespace vellumo
