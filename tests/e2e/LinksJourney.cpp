// Later launches of the real program while this one runs: each hands its
// link over and ends with 0 without a window of its own, and the running
// program acts on it. Hostile links change nothing and are traced escaped.

#include "E2e.h"

#include "core/Json.h"
#include "editor/page/EditorPage.h"
#include "telemetry/TelemetryConsent.h"
#include "application/root/PageSwitch.h"
#include "home/HomePage.h"
#include "live/DeepLinkLog.h"
#include "live/DeepLinkModel.h"
#include "platform/PlatformPaths.h"
#include "projects/ProjectService.h"
#include "projects/open/ProjectModel.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::e2e;

namespace {

struct Launch
{
    int exitCode = -1;
    qint64 ms = 0;
    QByteArray output;
};

// The real program started with `link`, on this run's root. The running
// instance answers the hand-over from its event loop, so the wait spins it.
Launch launchWith(const QString& link)
{
    QProcess later;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(PlatformPaths::kScratchRootVariable), world().scratch);
    later.setProcessEnvironment(env);
    later.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    later.start(QStringLiteral(VELLUMO_APP), {link});
    Launch launch;
    const bool ended = waitFor([&later] { return later.state() == QProcess::NotRunning; }, 30000);
    launch.ms = clock.elapsed();
    if (!ended) {
        later.kill();
        later.waitForFinished();
    } else if (later.exitStatus() == QProcess::NormalExit) {
        launch.exitCode = later.exitCode();
    }
    launch.output = later.readAll();
    return launch;
}

QString linkLog()
{
    return QString::fromUtf8(readAll(PlatformPaths::appData() + QLatin1Char('/') + QLatin1String(DeepLinkLog::RELATIVE_PATH)));
}

} // namespace

TEST(Links, LaterLaunchesHandTheirLinksOverAndHostileOnesChangeNothing)
{
    World& w = world();
    if (auto* consent = shownOverlay<TelemetryConsent>())
        click(consent->declineButton());
    ASSERT_TRUE(waitFor([] { return qobject_cast<HomePage*>(world().root->pageSwitch().screen()) != nullptr; }));

    Template document;
    document.name = "Gala des Lumières";
    document.canvas = Canvas(Json::parse(R"({"width":1200,"height":1800,"backgroundColor":"#fff7ed"})"));
    document.elements.emplace_back(Json::parse(R"({"id":"z1","type":"photo_zone","x":100,"y":100,"width":1000,"height":1200})"));
    Json metadata = Json::object();
    jsonSet(metadata, "name", "Gala des Lumières");
    const ProjectFile file = templateToProjectFile(document, metadata);
    const QString id = QString::fromStdString(file.metadata.value("id", std::string()));
    const QString path = await(w.root->projects().enregistrerDansLaBibliotheque(file));

    // Hostile links first, while nothing is open: none may open, publish or
    // import anything.
    const QString longLink = QStringLiteral("vellumo://open?project=") + QString(100000, QLatin1Char('a'));
    const struct
    {
        const char* what;
        QString link;
    } hostile[] = {
        {"control characters", QStringLiteral("vellumo://open?project=x%07%0A%1B[31mforged line")},
        {"raw control characters", QStringLiteral("vellumo://publish?event_id=e\x01\x1b&event_name=\nGala")},
        {"100,000 characters", longLink},
        {"unknown action", QStringLiteral("vellumo://format-disk?all=1")},
        {"other scheme", QStringLiteral("javascript:alert(1)")},
        {"web form", QStringLiteral("https://example.com/?evenement=1")},
    };
    for (const auto& c : hostile) {
        SCOPED_TRACE(c.what);
        const Launch launch = launchWith(c.link);
        EXPECT_EQ(launch.exitCode, 0) << launch.output.toStdString();
        // This program acknowledges the hand-over and acts on the link in
        // one go, before the later launch may end: what is left is what
        // that queued.
        settle();
        EXPECT_FALSE(w.root->openProject().currentFilePath().has_value());
        EXPECT_NE(qobject_cast<HomePage*>(w.root->pageSwitch().screen()), nullptr);
        EXPECT_FALSE(w.root->deepLinks().pendingImportMasque().has_value());
        EXPECT_FALSE(find(QStringLiteral("home-publish-banner")) && c.link.contains(QStringLiteral("publish")))
            << "a publish request was taken from a hostile link";
    }
    ASSERT_TRUE(waitFor([] { return linkLog().contains(QStringLiteral("format-disk")); })) << linkLog().toStdString();
    const QString log = linkLog();
    for (const QString& line : log.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        for (QChar ch : line)
            ASSERT_FALSE(ch.unicode() < 0x20 || ch.unicode() == 0x7f) << "a control character reached the log: " << line.toStdString();
    }
    EXPECT_FALSE(log.contains(QString(1000, QLatin1Char('a')))) << "the long link was logged whole";
    w.root->deepLinks().clearPendingPublish();

    // An open link: the later launch ends with 0 and this one opens the project.
    const Launch open = launchWith(QStringLiteral("vellumo://open?project=") + id);
    EXPECT_EQ(open.exitCode, 0) << open.output.toStdString();
    std::printf("hand-over of an open link: %lld ms to the later launch's exit\n", (long long)open.ms);
    ASSERT_TRUE(waitFor([&path] {
        const auto& current = world().root->openProject().currentFilePath();
        return current && QFileInfo(*current).canonicalFilePath() == QFileInfo(path).canonicalFilePath();
    })) << linkLog().toStdString();
    ASSERT_TRUE(waitFor([] { return qobject_cast<EditorPage*>(world().root->pageSwitch().screen()) != nullptr; }));
    EXPECT_FALSE(w.root->openProject().isDirty());
    screenshot(QStringLiteral("opened"));

    // An import-mask link and a publish link reach the running program's requests.
    w.peers->engine.addEvent({{"id", "ev1"}, {"name", "Gala"}, {"event_code", "123456"}});
    const QString mask = w.peers->engine.addMask(QStringLiteral("ev1"), QStringLiteral("photo"));
    const Launch import = launchWith(
        QStringLiteral("vellumo://import-mask?event_id=ev1&event_name=Gala&mask_id=%1&mode=photo").arg(mask));
    EXPECT_EQ(import.exitCode, 0) << import.output.toStdString();
    EXPECT_TRUE(waitFor([] { return linkLog().contains(QStringLiteral("import-mask")); }));
    const Launch publish = launchWith(QStringLiteral("vellumo://publish?event_id=ev1&event_name=Gala"));
    EXPECT_EQ(publish.exitCode, 0) << publish.output.toStdString();
    EXPECT_TRUE(waitFor([] { return linkLog().count(QStringLiteral("publish")) >= 2; })) << linkLog().toStdString();
    screenshot(QStringLiteral("after-links"));
}
