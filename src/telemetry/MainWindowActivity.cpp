/*
 * Reports the main window's activity to the session through an event filter. isActive reads the
 * window's state afresh on every call, so changed() only prompts the session to read it again.
 */
#include "telemetry/MainWindowActivity.h"

#include <QCoreApplication>
#include <QEvent>

namespace vellumo {

MainWindowActivity::MainWindowActivity(QWidget* window, QObject* parent)
    : SessionActivity(parent)
    , m_window(window)
{
    if (window)
        window->installEventFilter(this);
    // Quitting the application raises hiddenForGood.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &SessionActivity::hiddenForGood);
}

bool MainWindowActivity::isActive() const
{
    // A destroyed window, which nulls the QPointer, counts as inactive.
    return m_window && m_window->isVisible() && !m_window->isMinimized() && m_window->isActiveWindow();
}

bool MainWindowActivity::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::ActivationChange:
        case QEvent::WindowStateChange:
        case QEvent::Show:
        case QEvent::Hide:
            emit changed();
            break;
        default:
            break;
        }
    }
    // This override never consumes an event itself; the result is the base filter's.
    return SessionActivity::eventFilter(watched, event);
}

} // namespace vellumo

#include "moc_MainWindowActivity.cpp"
