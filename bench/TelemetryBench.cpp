// Usage telemetry at load: recording on the interface thread, and one upload
// run over two full event files (read, parse, group) off it.
//
//   vellumo_bench_telemetry [events, default 400000]
//
// Runs in a temporary folder (every user folder is redirected there) with the
// real event file, settings and file service; the upload posts nowhere.

#include "config/CapabilitySet.h"
#include "config/ConfigRecord.h"
#include "core/JsonWriter.h"
#include "database/LibraryThread.h"
#include "database/SettingKeys.h"
#include "database/Settings.h"
#include "telemetry/FichierTelemetrie.h"
#include "telemetry/TelemetryModule.h"
#include "telemetry/TelemetryUpload.h"
#include "platform/FileAccessGrants.h"
#include "platform/FileSystemService.h"
#include "platform/PlatformPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

using namespace vellumo;

namespace {

// Runs the event loop in slices of at most 5 ms until the future finishes, so that work the future
// needs from this thread can still run. A void future is only waited on; any other future returns
// its result.
template <typename T>
T wait(QFuture<T> future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// A file of about `bytes` of event lines over two installations and a few days.
QByteArray eventFile(qint64 bytes, int salt)
{
    QByteArray out;
    // Lines are appended until the size reaches `bytes`, so the result ends up to one line over
    // it. The extra 1024 bytes of reservation leave room for that last line.
    out.reserve(bytes + 1024);
    int n = 0;
    while (out.size() < bytes) {
        Json e = Json::object();
        e["schema"] = 1;
        // The day digit advances every 20,000 events and wraps after seven days: n = 45,000 gives
        // 1 + (2 % 7) = 3.
        e["timestamp"] = "2025-06-0" + std::to_string(1 + (n / 20000) % 7) + "T10:00:00.000Z";
        // The salt ends the session id, so the two files written below carry different sessions.
        e["session_id"] = "4f1c2b7e-0000-4000-8000-00000000000" + std::to_string(salt);
        // Every tenth event goes to the second installation, so grouping finds two installations
        // on each day.
        e["installation_id"] = n % 10 == 0 ? "b7c0a1d2-2222-4000-8000-000000000002" : "a1b2c3d4-1111-4000-8000-000000000001";
        e["version"] = "0.24.14";
        // Every third event is an export with its own payload; the rest are navigations.
        e["type"] = n % 3 == 0 ? "export.done" : "nav";
        e["payload"] = n % 3 == 0 ? Json{{"type", "png"}, {"content_type", "layout"}} : Json{{"to", "editor"}};
        out += QByteArray::fromStdString(toJsonText(e, 0));
        out += '\n';
        ++n;
    }
    return out;
}

// CPU time, which a busy machine does not inflate the way it does wall time.
double cpuMs(clockid_t clock)
{
    // Reads the given clock and converts it to milliseconds: 2 s and 500,000,000 ns give 2500 ms.
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The number of events to record comes from the first argument, or is 400,000 when there is
    // none.
    const int count = argc > 1 ? std::atoi(argv[1]) : 400000;
    QTemporaryDir root;
    // This is set before appData() is first asked for below, so the folder it returns lies under
    // `root`.
    qputenv(PlatformPaths::kScratchRootVariable, root.path().toUtf8());
    QDir().mkpath(PlatformPaths::appData());

    auto capabilities = std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults()));
    auto files = std::make_shared<const FileSystemService>(capabilities, std::make_shared<FileAccessGrants>(),
        PlatformPaths::scopeVariables());
    LibraryThread library;
    Settings settings(library, nullptr);
    // The setting is written, and its future awaited, before the module is created from these
    // settings.
    wait(settings.setSetting(QString::fromLatin1(SETTING_TELEMETRY_ENABLED), QStringLiteral("true")));

    {
        TelemetryModule module(settings);
        // The module is installed so the free track functions below have somewhere to record. It
        // is uninstalled before the block ends and `module` is destroyed.
        installTelemetryModule(&module);
        auto sink = std::make_shared<FichierTelemetrie>(files, PlatformPaths::appData());
        wait(module.initialiser({{sink}}));

        QElapsedTimer timer;
        timer.start();
        const double cpuStart = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        // Odd and even turns alternate, so half of the events are exports and half are
        // navigations.
        for (int i = 0; i < count; ++i) {
            if (i % 2)
                trackExportDone(QStringLiteral("png"), QStringLiteral("layout"));
            else
                trackNav(QStringLiteral("editor"));
        }
        // Both times are taken before the flush, so they cover only the recording calls on this
        // thread.
        const double recordMs = double(timer.nsecsElapsed()) / 1e6;
        const double recordCpuMs = cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
        // storedMs is read after the flush has finished, so it also counts writing the lines to
        // the file.
        wait(flushTelemetry());
        const double storedMs = double(timer.nsecsElapsed()) / 1e6;
        std::printf("trackEvent on the interface thread: %d events in %.1f ms = %.0f events/s (target >= 200000)\n",
            count, recordMs, count / (recordMs / 1000.0));
        std::printf("  interface thread's CPU time: %.1f ms = %.0f events/s\n", recordCpuMs,
            count / (recordCpuMs / 1000.0));
        std::printf("  all lines in the file after %.1f ms (%.0f events/s written, %lld bytes)\n", storedMs,
            count / (storedMs / 1000.0), static_cast<long long>(QFileInfo(FichierTelemetrie::currentPath(PlatformPaths::appData())).size()));
        installTelemetryModule(nullptr);
    }

    // Two full files.
    const QString appData = PlatformPaths::appData();
    // Both files are overwritten with about TELEMETRY_MAX_BYTES of made-up events. The salts are 1
    // and 2, and the lines just recorded are replaced.
    for (const auto& [path, salt] : {std::pair{FichierTelemetrie::previousPath(appData), 1}, std::pair{FichierTelemetrie::currentPath(appData), 2}}) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(eventFile(FichierTelemetrie::TELEMETRY_MAX_BYTES, salt));
    }
    TelemetryUploadIo io = telemetryUploadIo({files, appData, nullptr, QString(), &settings});
    // The real I/O is kept, except two things: the enabled check is forced on, and postDay only
    // adds up the body sizes and returns a ready future.
    io.isEnabled = [] { return true; };
    qint64 postedBytes = 0;
    io.postDay = [&postedBytes](const QString&, const QString&, const QByteArray& body) {
        postedBytes += body.size();
        return QtFuture::makeReadyFuture();
    };
    // How long the interface thread stops answering meanwhile.
    QElapsedTimer gap;
    qint64 longestPause = 0;
    // The timer fires every 1 ms, and each timeout records the time since the previous one. The
    // largest gap is the longest time the event loop could not run a timer; for example, a 40 ms
    // gap means the thread was held about that long.
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestPause = std::max(longestPause, gap.restart());
    });
    QObject context;
    QElapsedTimer timer;
    timer.start();

    // `gap` starts just before the timer, so the first timeout measures from the start of the run.
    gap.start();
    tick.start();
    // wait() keeps the event loop running, so `tick` fires during the whole upload.
    const TelemetryUploadResult result = wait(envoyerTelemetrie(io, &context));
    const double runMs = double(timer.nsecsElapsed()) / 1e6;
    // The timer is stopped so the breakdown timings below do not count as pauses.
    tick.stop();
    std::printf("upload run over two %lld-byte files: %.1f ms (target < 1000), %d installation-days, %d sent, %lld bytes posted\n",
        static_cast<long long>(FichierTelemetrie::TELEMETRY_MAX_BYTES), runMs, result.groups, result.sent,
        static_cast<long long>(postedBytes));
    {
        // Where the time of a run goes.
        QElapsedTimer t;
        t.start();
        // Each part is timed on its own, through the same `io` the run used.
        const QList<QByteArray> files = wait(io.readEvents());
        const double readMs = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        const Json cursor = wait(io.loadCursor());
        const double loadMs = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        // The cursor is stored back just as it was loaded, so only the cost of storing it is
        // measured.
        wait(io.saveCursor(cursor));
        const double saveMs = double(t.nsecsElapsed()) / 1e6;
        std::printf("  of which: reading the files %.1f ms, loading the cursor %.1f ms, storing it %.1f ms (%lld bytes read)\n",
            readMs, loadMs, saveMs, static_cast<long long>(files[0].size() + files[1].size()));
    }
    {
        // The same work on this thread alone, without the waiting around it.
        QList<QByteArray> files;
        for (const QString& path : {FichierTelemetrie::previousPath(appData), FichierTelemetrie::currentPath(appData)}) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            files << file.readAll();
        }
        // The CPU clock starts after the files are read, so only parsing, grouping and building
        // the bodies are counted.
        const double start = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        qint64 bytes = 0;
        // The summed body sizes can be set beside the bytes the run posted.
        for (const TelemetryDay& day : groupTelemetryEvents(files))
            bytes += day.body().size();
        std::printf("  parse, group and make the bodies on one thread: %.1f ms CPU (%lld bytes)\n",
            cpuMs(CLOCK_THREAD_CPUTIME_ID) - start, static_cast<long long>(bytes));
    }
    std::printf("  longest pause of the interface thread during the run: %lld ms\n", static_cast<long long>(longestPause));
    return 0;
}
