/*
 * Publishes a layout to an event one capture mode at a time, producing one PublishResult per mode.
 * start sets up shared upload options and reads the engine version once to decide which zones to
 * send. Each mode then runs through a chain of asynchronous steps: runMode renders the mask,
 * upload sends it, and removeOld deletes the masks it replaces before the next runMode. Each
 * mode's result is settled before the next mode begins, so the results follow the job's mode
 * order. finish updates the origin record, emits published when any mode succeeded, and always
 * emits finished. masquesExistants separately checks which known masks an event still holds.
 */
#include "live/PublishRun.h"

#include "document/PrintFormats.h"
#include "telemetry/Telemetry.h"
#include "live/DeepLinkModel.h"
#include "live/LiveEngineFailure.h"
#include "live/PublishRules.h"
#include "core/Futures.h"
#include "render/Renderer.h"

#include <QDateTime>
#include <QPromise>
#include <QtDebug>

#include <memory>

namespace vellumo {

namespace {

constexpr const char* TAG = "[Vellumo:Publication]";

// The error is also classified here so the dialog can tell a scope refusal or a silent engine from
// other failures.
PublishResult failure(CaptureMode mode, const std::exception_ptr& error)
{
    PublishResult r;
    r.mode = mode;
    r.success = false;
    r.error = failureMessage(error);
    r.scopeRefused = refusParLaPortee(error);
    r.noAnswer = sansReponseDuMoteur(error);
    return r;
}

} // namespace

// Photo zones are rendered transparent, which is what lets an engine that receives no zones find
// the windows itself.
QFuture<QByteArray> renderMaskPng(LayoutRenderer& renderer, const Template& layout)
{
    RenderOptions options;
    options.photoZoneStyle = PhotoZoneStyle::Transparent;
    options.format = ImageFormat::Png;
    options.polices = politiquePolices("publicationBorne");
    return renderer.renderToBlob(layout, options);
}

// A missing renderer becomes one whose future fails, so each mode then fails with a render error.
PublishRun::PublishRun(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    if (!m_deps.render)
        m_deps.render = [](const Template&) { return failedFuture<QByteArray>(RenderError("no renderer")); };
    if (!m_deps.nowMs)
        m_deps.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

bool PublishRun::start(PublishJob job)
{
    // Refused without any signal while a run is active, when the event has no id, or when no modes
    // were chosen.
    if (m_running || job.event.id.isEmpty() || job.modes.empty())
        return false;
    m_engine = m_deps.engine ? m_deps.engine() : std::nullopt;
    m_job = std::move(job);
    m_results.clear();
    m_progress = PublishProgress{m_job->modes.front(), 1, int(m_job->modes.size())};
    m_running = true;
    emit started();
    emit progressChanged();

    // In this case finish and its signals run before start returns true.
    if (!m_engine) {
        // No engine to talk to: every mode fails the same way.
        for (CaptureMode mode : m_job->modes) {
            PublishResult r;
            r.mode = mode;
            r.error = QStringLiteral("Impossible de se connecter à Orlane");
            m_results.push_back(r);
        }
        finish();
        return true;
    }

    // Once per run: the cut of the sheet and the zones the engine understands.
    const CutSettings cut = cutSettings(m_job->layout.canvas);
    // Resetting here keeps the zones and project of an earlier run out of this one.
    m_common = MaskUploadOptions{};
    m_common.cutType = QString::fromLatin1(toString(cut.cutType).data());
    m_common.cutCaptureMode = QString::fromLatin1(toString(cut.cutCaptureMode).data());
    if (m_job->project && !m_job->project->id.isEmpty())
        m_common.sourceProjectId = m_job->project->id;
    m_common.contentType = QString::fromLatin1(toString(m_job->layout.contentType).data());

    // An error while reading the version is ignored: a missing version makes versionAuMoins false,
    // so no zones are sent.
    onOutcome(m_engine->lireVersionMoteurLive(), this, TAG,
        [this](std::optional<std::optional<QString>> version, const std::exception_ptr&) {
            m_common.zones = zonesPourMoteur(m_job->layout, version ? *version : std::nullopt);
            runMode(0);
        });
    return true;
}

void PublishRun::runMode(size_t index)
{
    if (index >= m_job->modes.size()) {
        finish();
        return;
    }
    const CaptureMode mode = m_job->modes[index];
    m_progress = PublishProgress{mode, int(index) + 1, int(m_job->modes.size())};
    emit progressChanged();

    QFuture<QByteArray> render;
    try {
        // A render call that throws synchronously counts as this mode's failure, and the run moves
        // on.
        render = m_deps.render(m_job->layout);
    } catch (...) {
        settle(failure(mode, std::current_exception()));
        runMode(index + 1);
        return;
    }
    onOutcome(render, this, TAG, [this, index, mode](std::optional<QByteArray> png, const std::exception_ptr& error) {
        // An empty PNG counts as a failure just as an error does.
        if (error || !png || png->isEmpty()) {
            settle(error ? failure(mode, error) : failure(mode, std::make_exception_ptr(RenderError(ERROR_NO_BLOB))));
            runMode(index + 1);
            return;
        }
        upload(index, *png);
    });
}

void PublishRun::upload(size_t index, const QByteArray& png)
{
    const CaptureMode mode = m_job->modes[index];
    MaskUploadOptions options = m_common;
    options.captureMode = captureModeText(mode);
    // Only PhotoNoAi uploads carry the sheet's cut fields.
    if (mode != CaptureMode::PhotoNoAi) {
        options.cutType.reset();
        options.cutCaptureMode.reset();
    }
    const QString name = m_job->project ? m_job->project->name : QStringLiteral("template");
    const QString fileName = nomFichierMasque(name, m_deps.nowMs());
    onOutcome(m_engine->uploadMask(m_job->event.id, png, fileName, options), this, TAG,
        [this, index, mode](std::optional<MaskUploadAnswer> answer, const std::exception_ptr& error) {
            if (error || !answer) {
                settle(failure(mode, error));
                runMode(index + 1);
                return;
            }
            PublishResult r;
            r.mode = mode;
            r.success = true;
            // The mask id stays empty when the engine names none; removeOld then skips only the
            // empty ids.
            r.maskId = answer->maskId.value_or(QString());
            removeOld(index, r, 0);
        });
}

// Deletes the old masks listed for this mode one after another. A failed deletion is logged and
// flagged with ancienNonRetire but leaves the upload counted as a success. The result is settled
// only once the list is exhausted.
void PublishRun::removeOld(size_t index, PublishResult result, size_t next)
{
    const auto it = m_job->remplacer.find(result.mode);
    const std::vector<QString> none;
    const std::vector<QString>& old = it == m_job->remplacer.end() ? none : it->second;
    // Never delete the mask just made, nor address a mask without an id.
    while (next < old.size() && (old[next].isEmpty() || old[next] == result.maskId))
        ++next;
    if (next >= old.size()) {
        settle(result);
        runMode(index + 1);
        return;
    }
    onOutcome(m_engine->deleteMask(m_job->event.id, old[next]), this, TAG,
        [this, index, result, next](const std::exception_ptr& error) mutable {
            // result is a mutable copy, so the flag carries on to the next deletion.
            if (error) {
                qWarning().noquote() << "[Vellumo:Publication] ancien masque non retiré (" + captureModeText(result.mode)
                        + ") :"
                                     << failureMessage(error);
                result.ancienNonRetire = true;
            }
            removeOld(index, result, next + 1);
        });
}

void PublishRun::settle(PublishResult result)
{
    m_results.push_back(std::move(result));
    emit progressChanged();
}

void PublishRun::finish()
{
    m_running = false;
    m_progress.reset();
    const PublishJob& job = *m_job;
    const auto firstSuccess =
        std::find_if(m_results.begin(), m_results.end(), [](const PublishResult& r) { return r.success; });

    if (m_deps.deepLinks) {
        const auto& origin = m_deps.deepLinks->masqueDOrigine();
        const QString templateId = QString::fromStdString(job.layout.id);
        // The origin record is rewritten only when it belongs to this layout and this event.
        if (origin && !masquesDOrigine(origin, templateId, job.event.id).empty())
            m_deps.deepLinks->setMasqueDOrigine(origineApresPublication(*origin, m_results));
    }
    if (firstSuccess != m_results.end()) {
        trackProjectComposition(job.layout);
        PublishOutcome outcome;
        outcome.projectId = job.project ? job.project->id : QString();
        if (job.project)
            outcome.projectMetadata = job.project->metadata;
        outcome.eventId = job.event.id;
        outcome.eventName = job.event.name;
        // The first non-empty new id becomes the single maskId.
        for (const PublishResult& r : m_results)
            if (r.success && !r.maskId.isEmpty()) {
                outcome.maskId = r.maskId;
                break;
            }
        // When there is no project, an empty object stands for its metadata.
        outcome.maskIds =
            masquesApresPublication(job.project ? job.project->metadata : Json::object(), job.event.id, m_results);
        emit published(outcome);
        if (m_deps.deepLinks)
            m_deps.deepLinks->clearPendingPublish();
    }
    emit finished();
}

// Resolves to the ids that the engine reports as existing, grouped by mode and tested one at a
// time. A failed test counts as absent, and without an engine the result is an empty map.
QFuture<std::map<CaptureMode, std::vector<QString>>> PublishRun::masquesExistants(
    const QString& eventId, const std::vector<CaptureMode>& modes, const MaskIds& known)
{
    using Found = std::map<CaptureMode, std::vector<QString>>;
    struct Walk
    {
        QPromise<Found> promise;
        Found found;
        std::vector<std::pair<CaptureMode, QString>> tests;
        size_t next = 0;
    };
    auto walk = std::make_shared<Walk>();
    walk->promise.start();
    for (CaptureMode mode : modes)
        for (const QString& id : masquesARemplacer(mode, known))
            walk->tests.emplace_back(mode, id);
    const std::optional<LiveEngineClient> engine = m_deps.engine ? m_deps.engine() : std::nullopt;

    // Each pending test holds the next step; nothing else does, so a walk
    // whose context goes away ends and cancels its future.
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, walk, engine, eventId, self = std::weak_ptr<std::function<void()>>(step)]() {
        if (!engine || walk->next >= walk->tests.size()) {
            walk->promise.addResult(walk->found);
            walk->promise.finish();
            return;
        }
        // The post-increment makes the next step take the following test.
        const auto [mode, id] = walk->tests[walk->next++];
        onOutcome(engine->maskExists(eventId, id), this, TAG,
            [walk, step = self.lock(), mode = mode, id = id](std::optional<bool> exists, const std::exception_ptr&) {
                if (exists.value_or(false))
                    walk->found[mode].push_back(id);
                (*step)();
            });
    };
    QFuture<Found> future = walk->promise.future();
    (*step)();
    return future;
}

} // namespace vellumo

#include "moc_PublishRun.cpp"
