#pragma once

// What the update views show: whether a newer version is offered or
// required, and where its installation stands. The page root makes one at
// each start and runs its check once; nothing is stored, so a banner closed
// with "Plus tard" comes back at the next start.
//
//   auto services = UpdateModel::Services::from(updater, http, platform.relaunch);
//   auto* model = new UpdateModel(std::move(services), root);
//   model->verifier();
//   connect(model, &UpdateModel::changed, banner, ...);

#include "application/update/UpdateChecks.h"
#include "application/update/VersionRules.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vellumo {

class HttpClient;
class ProcessRelaunch;

class UpdateModel : public QObject
{
    Q_OBJECT

public:
    enum class Phase { Idle, Downloading, Installing, Failed };

    struct Services
    {
        std::function<QFuture<ResultatVerification>()> verifier;
        std::function<QFuture<ResultatMinimum>()> lireMinimum;
        QString versionCourante;
        // Throws when the program cannot restart.
        std::function<void()> redemarrer;
        // Hears the check's motif (the start-up fact); none: the telemetry's.
        std::function<void(const QString&)> signalerVerification;

        // The program's own: the updater's check, the manifest read from the
        // updater's endpoint, the running version and the process relaunch.
        static Services from(UpdaterService& updater, HttpClient& http, std::shared_ptr<ProcessRelaunch> relaunch);
    };

    explicit UpdateModel(Services services, QObject* parent = nullptr);

    // The start check; runs once, later calls do nothing.
    void verifier();

    // "none" while an optional update's banner is dismissed.
    StatutMaj status() const;
    std::optional<QString> availableVersion() const { return m_availableVersion; }
    Phase phase() const { return m_phase; }
    // The failed step: "telechargement", "redemarrage" or "imprevu".
    std::optional<QString> echecMaj() const { return m_echecMaj; }
    int progress() const { return m_progress; }
    // Whether this build can install the offered update itself.
    bool installable() const { return m_update && m_update->installable; }
    bool busy() const { return m_phase == Phase::Downloading || m_phase == Phase::Installing; }

    // Downloads and installs the offered update, then restarts; does nothing
    // without an installable update or while one is under way.
    void startUpdate();
    // Hides an optional update until the next start; a required one stays.
    void dismissBanner();

signals:
    void changed();

private:
    void conclude(const ResultatVerification& check, const ResultatMinimum& minimum);
    void fail(const QString& etape, const QString& message);

    Services m_services;
    bool m_checkStarted = false;
    StatutMaj m_status = StatutMaj::None;
    std::optional<MiseAJour> m_update;
    std::optional<QString> m_availableVersion;
    Phase m_phase = Phase::Idle;
    std::optional<QString> m_echecMaj;
    int m_progress = 0;
    bool m_dismissed = false;
};

} // namespace vellumo
