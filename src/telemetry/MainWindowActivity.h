#pragma once

#include "telemetry/SessionHeartbeat.h"

#include <QPointer>
#include <QWidget>

namespace vellumo {

// The session's activity from the main window: active while the window is
// visible, not minimised and the active window. The program quitting counts
// as the window hidden for good.
class MainWindowActivity : public SessionActivity
{
    Q_OBJECT
public:
    explicit MainWindowActivity(QWidget* window, QObject* parent = nullptr);

    bool isActive() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
};

} // namespace vellumo
