#include "shell/NativeShell.h"

#include "platform/DeepLinkService.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QThread>
#include <QWindow>

#include <xcb/xproto.h>

#include <cstdio>
#include <cstdlib>

namespace vellumo {

namespace {

void endProgram(int code)
{
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()
        && QThread::currentThread()->loopLevel() > 0) {
        // exit(), not quit(): quit() would first ask every window to close,
        // and the interface holds close requests.
        QCoreApplication::exit(code);
        return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

SurveillanceFermeture makeSurveillance(const std::shared_ptr<EtatFermeture>& etat, const NativeShell::Options& options)
{
    if (options.watchdogWait && options.watchdogExit)
        return SurveillanceFermeture(etat, options.watchdogWait, options.watchdogExit);
    return SurveillanceFermeture(etat, options.closeWatchdogDelay);
}

} // namespace

NativeShell::NativeShell(QObject* parent)
    : NativeShell(Options{}, parent)
{
}

NativeShell::NativeShell(Options options, QObject* parent)
    : QObject(parent)
    , m_etat(std::make_shared<EtatFermeture>())
    , m_surveillance(makeSurveillance(m_etat, options))
    , m_exit(options.exit ? std::move(options.exit) : std::function<void(int)>(endProgram))
{
}

NativeShell::~NativeShell() = default;

void NativeShell::setMainWindow(QMainWindow* window)
{
    m_mainWindow = window;
}

void NativeShell::setCloseHandler(QObject* context, std::function<void()> handler)
{
    m_closeContext = context;
    m_closeHandler = std::move(handler);
}

bool NativeShell::destroyMainWindow()
{
    if (!m_mainWindow)
        return false;
    m_destroyingMainWindow = true;
    const bool closed = m_mainWindow->close();
    if (!closed)
        m_destroyingMainWindow = false;
    return closed;
}

CommandReply NativeShell::traiter_commande(const QString& name, const Json& /*arguments*/)
{
    if (name == QLatin1String("fermeture_retenue")) {
        fermeture_retenue();
        return CommandReply{true, Json(), {}};
    }
    if (name == QLatin1String("quitter_vellumo")) {
        quitter_vellumo();
        return CommandReply{true, Json(), {}};
    }
    return CommandReply{false, Json(), QStringLiteral("Command %1 not found").arg(name)};
}

void NativeShell::fermeture_retenue()
{
    m_etat->retenir();
    // The page holds the close to ask the user: it needs its window.
    if (m_fenetrePerdue)
        restaurerFenetre();
}

void NativeShell::quitter_vellumo()
{
    m_exit(0);
}

void NativeShell::installWindowEventHandler()
{
    QCoreApplication::instance()->installEventFilter(this);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

bool NativeShell::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !message || !m_mainWindow)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & ~0x80) != XCB_DESTROY_NOTIFY)
        return false;
    // Qt destroys a window it replaces after taking its number away, so a
    // notice naming the current window of `main` comes from outside.
    const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
    const WId current = m_mainWindow->internalWinId();
    if (current == 0 || destroyed->window != xcb_window_t(current))
        return false;
    // Acted on from the event loop, once Qt is done with this event.
    QMetaObject::invokeMethod(this, &NativeShell::sur_fenetre_detruite, Qt::QueuedConnection);
    return false;
}

void NativeShell::sur_fenetre_detruite()
{
    if (!m_mainWindow || m_destroyingMainWindow)
        return;
    qWarning().noquote() << "[Vellumo] fenêtre principale détruite hors du programme : demande de fermeture";
    m_fenetrePerdue = true;
    // The same request the window's close button makes: counted, watched,
    // and held for the page when it listens. Without a listener the window
    // closes and the program ends with it.
    m_mainWindow->close();
}

void NativeShell::restaurerFenetre()
{
    m_fenetrePerdue = false;
    QMainWindow* window = m_mainWindow.data();
    if (!window)
        return;
    const QRect geometry = window->geometry();
    // Qt still takes the old window for shown: it must be hidden and its
    // native window let go before a new one can be made.
    window->hide();
    if (QWindow* handle = window->windowHandle())
        handle->destroy();
    window->setGeometry(geometry);
    window->show();
    window->raise();
    window->activateWindow();
}

bool NativeShell::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow())
            return sur_evenement_fenetre(widget, event);
    }
    return false;
}

bool NativeShell::sur_evenement_fenetre(QWidget* window, QEvent* event)
{
    if (event->type() != QEvent::Close || !m_mainWindow || window != m_mainWindow.data())
        return false;
    if (m_destroyingMainWindow)
        return false;

    const std::uint64_t n = m_etat->compterDemande();
    m_surveillance.demarrer(n);

    if (!m_closeHandler || !m_closeContext)
        return false;
    event->ignore();
    QMetaObject::invokeMethod(this, &NativeShell::callCloseHandler, Qt::QueuedConnection);
    return true;
}

void NativeShell::callCloseHandler()
{
    if (!m_closeHandler || !m_closeContext)
        return;
    try {
        m_closeHandler();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Vellumo] close listener failed:" << e.what();
    } catch (...) {
        qWarning().noquote() << "[Vellumo] close listener failed";
    }
}

void NativeShell::sur_seconde_instance(const QStringList& arguments, const QString& /*workingFolder*/)
{
    if (DeepLinkService* deepLinks = m_services.deepLinks)
        deepLinks->handleArguments(arguments);

    if (QMainWindow* window = m_mainWindow.data()) {
        const Qt::WindowStates state = window->windowState();
        if (state & Qt::WindowMinimized)
            window->setWindowState((state & ~Qt::WindowMinimized) | Qt::WindowActive);
        window->raise();
        window->activateWindow();
    }

    for (const QString& argument : arguments) {
        if (argument.startsWith(QLatin1String(DEEP_LINK_PREFIX), Qt::CaseSensitive)) {
            emit deepLinkReceived(argument);
            break;
        }
    }
}

} // namespace vellumo

#include "moc_NativeShell.cpp"
