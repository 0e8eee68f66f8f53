#pragma once

// Installing an update: the download with its percentage, then the restart.

#include "application/update/UpdateChecks.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace vellumo {

// A failed update, with the step it failed at: "telechargement" (download,
// signature or installation) or "redemarrage".
class EchecMiseAJour : public std::runtime_error
{
public:
    EchecMiseAJour(const QString& message, QString etape);
    static QString name() { return QStringLiteral("EchecMiseAJour"); }
    const QString& message() const { return m_message; }
    const QString& etape() const { return m_etape; }

private:
    QString m_message;
    QString m_etape;
};

// Turns the download's events into a percentage: the total announced by
// "Started" (none when absent or 0), the chunks added up, rounded to the
// nearest integer, at most 100.
class SuiviTelechargement
{
public:
    // The percentage to show after `event`, or nothing to report.
    std::optional<int> ajouter(const UpdateDownloadEvent& event);

private:
    qint64 m_total = 0;
    qint64 m_received = 0;
};

// Downloads and installs `update`, reporting each percentage, then asks
// `redemarrer` to restart the program. Fails with EchecMiseAJour. The
// callbacks run on `context`'s thread while it lives.
QFuture<void> installerMiseAJour(const MiseAJour& update, std::function<void(int)> onProgress,
    std::function<void()> redemarrer, QObject* context);

} // namespace vellumo
