#include "live/LiveEngineSetting.h"

#include "database/SettingKeys.h"
#include "database/Settings.h"

#include <QDebug>

namespace vellumo {

LiveEngineSetting::LiveEngineSetting(Settings& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
{
}

void LiveEngineSetting::adopt(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit moteurLiveActifChanged(enabled);
}

QFuture<void> LiveEngineSetting::chargerReglageMoteurLive()
{
    return m_settings.getSetting(QString::fromLatin1(SETTING_USE_ORLANE))
        .then(this, [this](const std::optional<QString>& value) { adopt(isUseOrlaneOn(value)); })
        .onFailed(this, [](const std::exception& e) {
            qWarning().noquote() << QStringLiteral("[Vellumo] Reglage Orlane illisible : ") + QString::fromUtf8(e.what());
        })
        .onFailed(this, [] {
            qWarning().noquote() << QStringLiteral("[Vellumo] Reglage Orlane illisible : erreur inconnue");
        });
}

QFuture<void> LiveEngineSetting::definirMoteurLiveActif(bool enabled)
{
    return m_settings
        .setSetting(QString::fromLatin1(SETTING_USE_ORLANE), enabled ? QStringLiteral("true") : QStringLiteral("false"))
        .then(this, [this, enabled] { adopt(enabled); });
}

} // namespace vellumo
