// The program's start, in whole processes: from the process's launch to the
// first frame of window `main` and to the end of the start effect, the
// longest stall of the interface thread in the first 3 s, and the first A4
// render after the start against the next one, with and without the warm-up.
//
// Each figure is taken on a real display server (xcb on an Xvfb of the
// bench's own) and offscreen, side by side: offscreen hides the cost of the
// window system (connection, fonts, mapping).
//
//   vellumo_bench_app_start [runs]        launches itself as the program
//   vellumo_bench_app_start child warm|cold

#include "core/Json.h"
#include "document/Template.h"
#include "application/root/AppRoot.h"
#include "render/Renderer.h"
#include "shell/NativeShell.h"
#include "shell/Run.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QMainWindow>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <map>
#include <vector>

using namespace vellumo;

namespace {

constexpr int STALL_WINDOW_MS = 3000;
constexpr int TICK_MS = 4;

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The interface thread's CPU time since the process began: on a machine
// shared with other work the wall clock also counts waiting for a core.
double threadCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

void say(const char* name, double value)
{
    std::printf("%s %.3f\n", name, value);
    std::fflush(stdout);
}

// A photo of its own per call, so that no render finds another's decoded image.
std::string photoDataUrl(int seed)
{
    QImage photo(1600, 1100, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient gradient(0, 0, 1600, 1100);
    gradient.setColorAt(0, QColor::fromHsv((seed * 71) % 360, 200, 140));
    gradient.setColorAt(1, QColor("#f59e0b"));
    painter.fillRect(photo.rect(), gradient);
    for (int i = 0; i < 60; ++i)
        painter.fillRect(QRect((i * 97 + seed * 13) % 1500, (i * 53) % 1000, 80, 60),
            QColor::fromHsv((i * 37 + seed) % 360, 160, 220));
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
    return "data:image/png;base64," + png.toBase64().toStdString();
}

// An A4 print at 300 dpi: a photo background, framed zones, titles, a shape.
Template a4Layout(const std::string& photo)
{
    Template layout;
    layout.id = "bench";
    layout.name = "bench";
    layout.canvas = Canvas(Json::parse(R"({"width":2480,"height":3508,"backgroundColor":"#ffffff"})"));
    Json elements = Json::array();
    elements.push_back(Json{{"id", "bg"}, {"type", "image"}, {"x", 0}, {"y", 0}, {"width", 2480}, {"height", 3508},
        {"zIndex", 1}, {"objectFit", "cover"}, {"isBackground", true}, {"src", photo}});
    for (int i = 0; i < 4; ++i) {
        elements.push_back(Json{{"id", "z" + std::to_string(i)}, {"type", "photo_zone"}, {"x", 140 + (i % 2) * 1120},
            {"y", 200 + (i / 2) * 1300}, {"width", 1080}, {"height", 1200}, {"zIndex", 2 + i}, {"borderWidth", 24},
            {"borderColor", "#ffffff"}, {"borderRadius", 40}, {"shadowEnabled", true}, {"shadowOffsetX", 12},
            {"shadowOffsetY", 16}, {"shadowBlur", 30}});
    }
    const char* families[] = {"Georgia", "Arial", "Outfit"};
    for (int i = 0; i < 3; ++i) {
        elements.push_back(Json{{"id", "t" + std::to_string(i)}, {"type", "text"}, {"x", 200}, {"y", 2850 + i * 200},
            {"width", 2080}, {"height", 180}, {"zIndex", 10 + i}, {"content", i == 0 ? "Julie & Thomas" : "21st June 2025"},
            {"fontFamily", families[i]}, {"fontSize", 140 - i * 30}, {"color", "#ffffff"}, {"strokeColor", "#7c2d12"},
            {"strokeWidth", 6}, {"superscriptOrdinals", true}});
    }
    elements.push_back(Json{{"id", "star"}, {"type", "shape"}, {"shapeType", "star"}, {"x", 2100}, {"y", 60},
        {"width", 300}, {"height", 300}, {"zIndex", 30}, {"backgroundColor", "#fde047"}, {"borderWidth", 10},
        {"borderColor", "#ffffff"}, {"shadowEnabled", true}, {"shadowBlur", 16}});
    for (const Json& element : elements)
        layout.elements.emplace_back(element);
    return layout;
}

double timedRender(const Template& layout)
{
    const double start = nowMs();
    QtConcurrent::run(QThreadPool::globalInstance(), [&layout] { renderLayoutImage(layout, RenderOptions()); })
        .waitForFinished();
    return nowMs() - start;
}

// Reports the first paint of anything in window `main`.
class FirstFrame : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            say("first-frame-at", nowMs());
            say("first-frame-cpu-ms", threadCpuMs());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

int runChild(int argc, char** argv, bool warm)
{
    RunOptions options;
    options.mountPage = [warm](NativeShell& shell) {
        AppRoot* root = mountAppRootWith(shell, [warm](AppRoot::Environment& environment) {
            environment.loadGoogleFonts = false;
            environment.warmUp = warm;
        });
        QMainWindow* window = shell.mainWindow();
        qApp->installEventFilter(new FirstFrame(window));

        // The stall window first; the renders after it, so that their
        // waiting on this thread is not counted as a stall.
        auto* ticks = new QTimer(window);
        ticks->setTimerType(Qt::PreciseTimer);
        ticks->setInterval(TICK_MS);
        auto last = std::make_shared<double>(nowMs());
        auto worst = std::make_shared<double>(0);
        const double started = nowMs();
        QObject::connect(ticks, &QTimer::timeout, window, [=] {
            const double now = nowMs();
            *worst = std::max(*worst, now - *last - TICK_MS);
            *last = now;
            if (now - started < STALL_WINDOW_MS)
                return;
            ticks->stop();
            say("max-stall-ms", *worst);
            say("first-a4-render-ms", timedRender(a4Layout(photoDataUrl(1))));
            say("next-a4-render-ms", timedRender(a4Layout(photoDataUrl(2))));
            say("third-a4-render-ms", timedRender(a4Layout(photoDataUrl(3))));
            window->close();
        });
        ticks->start();
        QObject::connect(root, &AppRoot::startEffectFinished, window, [] { say("start-effect-at", nowMs()); });
        QObject::connect(root, &AppRoot::warmedUp, window, [] { say("warmed-up-at", nowMs()); });
    };
    return run(argc, argv, std::move(options));
}

// An X server of the bench's own: Xvfb on the first display number free
// from :90, stopped with the bench.
class VirtualDisplay
{
public:
    ~VirtualDisplay()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(3000))
                m_server.kill();
            m_server.waitForFinished(1000);
        }
    }

    // The DISPLAY value, empty when no server could be started.
    QString start()
    {
        for (int n = 90; n < 120; ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            m_server.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!m_server.waitForStarted(3000))
                return {};
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
            for (int waited = 0; waited < 5000 && m_server.state() == QProcess::Running; waited += 20) {
                if (QFile::exists(socket))
                    return QStringLiteral(":%1").arg(n);
                QThread::msleep(20);
            }
            m_server.kill();
            m_server.waitForFinished(1000);
        }
        return {};
    }

private:
    QProcess m_server;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "child")
        return runChild(1, argv, std::string(argv[2]) == "warm");

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QCoreApplication app(argc, argv);
    std::printf("runs: %d (medians), %d worker threads\n", runs, QThreadPool::globalInstance()->maxThreadCount());
    VirtualDisplay xvfb;
    const QString display = xvfb.start();
    if (display.isEmpty())
        std::printf("no Xvfb could be started: the xcb figures are missing\n");
    struct Platform
    {
        const char* name;
        const char* firstFrameTarget;
        double firstFrameLimit;
    };
    // On a real display server the first frame must come within 400 ms; the
    // offscreen figure is kept beside it.
    const Platform platforms[] = {{"xcb", "< 400 ms", 400}, {"offscreen", "< 500 ms", 500}};
    for (const Platform& platform : platforms) {
        const bool xcb = std::string(platform.name) == "xcb";
        if (xcb && display.isEmpty())
            continue;
        for (const char* mode : {"cold", "warm"}) {
            std::map<std::string, std::vector<double>> figures;
            for (int i = 0; i < runs; ++i) {
                QTemporaryDir scratch;
                QProcess child;
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert(QStringLiteral("VELLUMO_SCRATCH_ROOT"), scratch.path());
                env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(platform.name));
                if (xcb)
                    env.insert(QStringLiteral("DISPLAY"), display);
                child.setProcessEnvironment(env);
                const double launched = nowMs();
                child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("child"), QString::fromLatin1(mode)});
                if (!child.waitForFinished(60000)) {
                    child.kill();
                    child.waitForFinished(1000);
                    std::printf("%s %s run %d did not end\n", platform.name, mode, i);
                    continue;
                }
                for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
                    const QList<QByteArray> parts = line.split(' ');
                    if (parts.size() != 2)
                        continue;
                    const std::string name = parts[0].toStdString();
                    double value = parts[1].toDouble();
                    if (name.size() > 3 && name.compare(name.size() - 3, 3, "-at") == 0)
                        value -= launched;
                    figures[name].push_back(value);
                }
            }
            const double firstFrame = median(figures["first-frame-at"]);
            const double stall = median(figures["max-stall-ms"]);
            std::printf("%s, %s start%s:\n", platform.name, mode,
                std::string(mode) == "cold" ? " (no warm-up)" : " (warm-up after the start effect)");
            std::printf("  launch to first frame      %8.1f ms   (target %s)%s\n", firstFrame, platform.firstFrameTarget,
                firstFrame < platform.firstFrameLimit ? "" : "   OVER");
            std::printf("    interface thread CPU     %8.1f ms\n", median(figures["first-frame-cpu-ms"]));
            std::printf("  launch to start effect end %8.1f ms\n", median(figures["start-effect-at"]));
            if (!figures["warmed-up-at"].empty())
                std::printf("  launch to warm-up end      %8.1f ms\n", median(figures["warmed-up-at"]));
            std::printf("  longest stall, first 3 s   %8.1f ms   (target <= 100 ms)%s\n", stall, stall <= 100 ? "" : "   OVER");
            const double first = median(figures["first-a4-render-ms"]);
            const double next = median(figures["next-a4-render-ms"]);
            std::printf("  first A4 render            %8.1f ms\n", first);
            std::printf("  next A4 render             %8.1f ms   (first/next %.2f)\n", next, next > 0 ? first / next : 0.0);
            std::printf("  third A4 render            %8.1f ms\n", median(figures["third-a4-render-ms"]));
            std::fflush(stdout);
        }
    }
    return 0;
}
