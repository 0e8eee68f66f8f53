#pragma once

// Whether live publishing is shown: the setting "use_orlane", on unless it
// reads exactly "false" (an absent setting is on). The state starts on; the
// page root loads the stored value once the database is up, and the settings
// dialog changes it. Screens read moteurLiveActif() and listen to
// moteurLiveActifChanged.

#include <QFuture>
#include <QObject>

namespace vellumo {

class Settings;

class LiveEngineSetting : public QObject
{
    Q_OBJECT

public:
    // `settings` must outlive this object.
    explicit LiveEngineSetting(Settings& settings, QObject* parent = nullptr);

    bool moteurLiveActif() const { return m_enabled; }

    // Reads the setting and adopts it. A failed read logs "[Vellumo]
    // Reglage Orlane illisible :" with the error and keeps the state; the
    // future never fails.
    QFuture<void> chargerReglageMoteurLive();
    // Writes "true" or "false" (also when unchanged), then adopts the value.
    // A failed write fails the future and keeps the state.
    QFuture<void> definirMoteurLiveActif(bool enabled);

signals:
    void moteurLiveActifChanged(bool enabled);

private:
    void adopt(bool enabled);

    Settings& m_settings;
    bool m_enabled = true;
};

} // namespace vellumo
