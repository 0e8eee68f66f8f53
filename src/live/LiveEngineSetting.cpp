/*
 * Keeps the in-memory live-engine switch in step with the stored setting. A load and a successful
 * write both end in adopt, which emits the change signal only when the value differs.
 */
#include "live/LiveEngineSetting.h"

#include "database/SettingKeys.h"
#include "database/Settings.h"
#include "core/Futures.h"

#include <QDebug>

namespace vellumo {

LiveEngineSetting::LiveEngineSetting(Settings& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
{
}

void LiveEngineSetting::adopt(bool enabled)
{
    // Skipping equal values stops a load of the state already held, or a repeated write, from
    // emitting moteurLiveActifChanged.
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit moteurLiveActifChanged(enabled);
}

QFuture<void> LiveEngineSetting::chargerReglageMoteurLive()
{
    return handledOn(
        m_settings.getSetting(QString::fromLatin1(SETTING_USE_ORLANE)), this, "réglage Orlane",
        [this](const std::optional<QString>& value) { adopt(isUseOrlaneOn(value)); },
        [](const std::exception_ptr& error) {
            qWarning().noquote() << QStringLiteral("[Vellumo] Reglage Orlane illisible : ") + errorText(error);
        });
}

QFuture<void> LiveEngineSetting::definirMoteurLiveActif(bool enabled)
{
    // adopt runs only after the write completes, so the state and its signal never run ahead of
    // what the database holds.
    return thenOn(m_settings.setSetting(QString::fromLatin1(SETTING_USE_ORLANE),
                      enabled ? QStringLiteral("true") : QStringLiteral("false")),
        this, "réglage Orlane", [this, enabled] { adopt(enabled); });
}

} // namespace vellumo

#include "moc_LiveEngineSetting.cpp"
