#pragma once

#include "kit/ModalFrame.h"

#include <QPointer>

class QPushButton;

namespace vellumo {

class Settings;

// The one-time question about usage statistics. It has no close button, and
// neither Escape nor the backdrop closes it: the user answers. Accepting
// stores "telemetry_enabled" = "true" and switches telemetry on (heartbeat,
// upload and "session.start" begin at once); declining stores "false". The
// buttons stay disabled while the answer is stored; then it closes for good.
class TelemetryConsent : public ModalFrame
{
    Q_OBJECT
public:
    explicit TelemetryConsent(Settings& settings, QWidget* parent = nullptr);

    // Reads "telemetry_enabled" and asks over `owner`'s window when it is
    // absent: never answered, or a settings database that could not start
    // (the question then comes back at every start). A failed read asks
    // nothing.
    static void mount(QWidget* owner, Settings& settings);

    QPushButton* acceptButton() const { return m_accept; }
    QPushButton* declineButton() const { return m_decline; }

signals:
    void answered(bool accepted);

private:
    void answer(bool accepted);

    Settings& m_settings;
    QPushButton* m_accept = nullptr;
    QPushButton* m_decline = nullptr;
};

} // namespace vellumo
