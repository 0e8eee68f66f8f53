#pragma once

// One publication of a layout to an event of the live engine: one mask per
// chosen capture mode, rendered, uploaded and, when asked, replacing the
// project's earlier masks of that mode. The page root owns the one run, so
// it goes on when the publish dialog closes or the editor page goes away;
// reopening the dialog shows its progress and no second run starts.
//
// The run works on the values it was started with: the document as it was
// then (a later edit is not half-published) and the project captured then,
// so that the publication is recorded for the project that was published
// even when another one is open by the time it ends.
//
// Modes go one after the other (render, upload, then deletions); a failing
// mode fails alone. Everything finishes on the interface thread.
//
//   PublishJob job{layout, project, event, {CaptureMode::PhotoNoAi}, {}};
//   connect(&run, &PublishRun::published, this, &Toolbar::recordPublication);
//   run.start(job);

#include "document/Template.h"
#include "live/LiveEngineClient.h"
#include "live/PublishPlan.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vellumo {

class DeepLinkModel;
class LayoutRenderer;

// The open project as a publication sees it.
struct PublishProject
{
    QString id;
    QString name;
    Json metadata = Json::object();
};

struct PublishJob
{
    Template layout;
    std::optional<PublishProject> project;
    LiveEvent event;
    std::vector<CaptureMode> modes; // in the order they were chosen
    // Per mode, the masks the new one replaces; empty for new masks.
    std::map<CaptureMode, std::vector<QString>> remplacer;
};

struct PublishProgress
{
    CaptureMode mode = CaptureMode::PhotoNoAi;
    int index = 1; // from 1
    int total = 1;
};

// What a run with at least one success hands on for recording.
struct PublishOutcome
{
    QString projectId; // the project published, empty without one
    Json projectMetadata = Json::object(); // its metadata when the run started
    QString eventId;
    QString eventName;
    QString maskId; // the first success's id, "" when none carries one
    MaskIds maskIds; // the project's masks on that event after the run
};

class PublishRun : public QObject
{
    Q_OBJECT

public:
    struct Dependencies
    {
        // The engine's client; asked once per run.
        std::function<std::optional<LiveEngineClient>()> engine;
        // The PNG of a layout with its photo zones transparent (the
        // program's: renderMaskPng); without it every mask fails.
        std::function<QFuture<QByteArray>(const Template&)> render;
        // Pending publish request and origin masks; may be null.
        DeepLinkModel* deepLinks = nullptr;
        // Milliseconds since 1970, for mask file names.
        std::function<qint64()> nowMs;
    };

    explicit PublishRun(Dependencies dependencies, QObject* parent = nullptr);

    // Starts the job; false (nothing done) while a run goes on, or without
    // an event or a mode.
    bool start(PublishJob job);

    bool running() const { return m_running; }
    // The running or last job.
    const std::optional<PublishJob>& job() const { return m_job; }
    const std::optional<PublishProgress>& progress() const { return m_progress; }
    // The results so far, in mode order.
    const std::vector<PublishResult>& results() const { return m_results; }

    // Which of the known masks the event still holds, per mode, tested one
    // after the other; modes with none are absent. Never fails: a test that
    // fails counts as "gone".
    QFuture<std::map<CaptureMode, std::vector<QString>>> masquesExistants(
        const QString& eventId, const std::vector<CaptureMode>& modes, const MaskIds& known);

signals:
    void started();
    void progressChanged();
    void finished();
    // Emitted before finished() when at least one mode succeeded.
    void published(const vellumo::PublishOutcome& outcome);

private:
    void runMode(size_t index);
    void upload(size_t index, const QByteArray& png);
    void removeOld(size_t index, PublishResult result, size_t next);
    void settle(PublishResult result);
    void finish();

    Dependencies m_deps;
    std::optional<LiveEngineClient> m_engine;
    std::optional<PublishJob> m_job;
    std::optional<PublishProgress> m_progress;
    std::vector<PublishResult> m_results;
    MaskUploadOptions m_common;
    bool m_running = false;
};

// The render of engine masks: the program's renderer, photo zones
// transparent, fonts under the policy of "publicationBorne".
QFuture<QByteArray> renderMaskPng(LayoutRenderer& renderer, const Template& layout);

} // namespace vellumo
