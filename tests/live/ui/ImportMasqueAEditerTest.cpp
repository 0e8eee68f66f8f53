/*
 * Drives the mask import flow widget end to end against the fake live engine. A test queues a
 * pending mask import on the deep link model, marks the flow ready with setPret, and waits for
 * opening() to go false. It then checks what the flow created and what it left on the model. The
 * fixture gives the flow a client factory, a project creator that records each file it accepts, an
 * editor-shown counter and a counting id generator, so each test reads the flow's effects from
 * those fields. Failures are checked through a telemetry recorder and captured logs, and a
 * parameterised suite screenshots the failure alert in each theme and language pair.
 */
#include "live/ui/ImportMasqueAEditer.h"

#include "kit/ConfirmModal.h"
#include "kit/OverlayHost.h"
#include "kit/Theme.h"
#include "telemetry/Telemetry.h"
#include "live/DeepLinkModel.h"
#include "core/Futures.h"
#include "platform/HttpClient.h"
#include "support/ButtonLook.h"
#include "support/FakeLiveEngine.h"
#include "support/LogCapture.h"
#include "support/WindowFixture.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QPainter>

#include <mutex>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// A 400 × 300 mask: white with one 200 × 150 window.
QByteArray maskPng()
{
    QImage image(400, 300, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // Source mode writes the transparent pixels as they are; under the default source-over mode a
    // transparent fill would leave the white untouched and the mask would have no window.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRect(50, 50, 200, 150), Qt::transparent);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // PNG keeps the alpha channel, so the transparent window survives the trip into bytes.
    image.save(&buffer, "PNG");
    return bytes;
}

// Keeps only the "code" field of each telemetry event, or an empty string when it is absent; the
// mutex lets record and seen run on different threads.
class Recorder : public TelemetryRecorder
{
public:
    Recorder() { installTelemetryRecorder(this); }
    // Uninstalling on destruction means a recorder made for one loop pass sees only that pass's
    // events.
    ~Recorder() override { installTelemetryRecorder(nullptr); }
    void record(const QString& type, Json payload) override
    {
        std::lock_guard lock(mutex);
        codes << QString::fromStdString(jsonStringOr(payload, "code", ""));
    }
    QStringList seen()
    {
        std::lock_guard lock(mutex);
        return codes;
    }
    std::mutex mutex;
    QStringList codes;
};

class ImportMasqueTest : public WindowFixture
{
protected:
    FakeLiveEngine engine;
    HttpClient http{engine.capabilities()};
    DeepLinkModel links;
    std::vector<ProjectFile> created;
    bool keepCurrent = false;
    int editorShown = 0;
    int nextId = 0;
    ImportMasqueAEditer* flow = nullptr;

    // The flow is parented to the page and added to its layout, so the window fixture owns and
    // destroys it; it is shown so its status and alert labels can report whether they are visible.
    void SetUp() override
    {
        WindowFixture::SetUp();
        // The strip lives on the home screen, whose rules draw its buttons.
        page->setObjectName(QStringLiteral("home-page"));
        flow = new ImportMasqueAEditer(
            {&links, [this] { return std::optional<LiveEngineClient>(LiveEngineClient(http, engine.endpoint())); },
                [this](const ProjectFile& file, const NewFromTemplateOptions&) {
                    if (keepCurrent)
                        return readyFuture(false);
                    created.push_back(file);
                    return readyFuture(true);
                },
                [this] { ++editorShown; }, [this] { return "id" + std::to_string(++nextId); }},
            page);
        page->layout()->addWidget(flow);
        flow->show();
    }

    // raison is passed through as the request's reason: "projet-introuvable" makes the flow ask
    // for confirmation before opening, and the default "png" does not.
    void request(const QString& maskId, const QString& eventName, const QString& raison = "png")
    {
        links.setPendingImportMasque(PendingMaskImport{MaskReference{"ev1", eventName, maskId, CaptureMode::Gif}, raison});
    }
    bool waitIdle()
    {
        // The wait is bounded at ten seconds; false means the flow was still opening.
        return QTest::qWaitFor([&] { return !flow->opening(); }, 10000);
    }
};

} // namespace

TEST_F(ImportMasqueTest, OpensTheMaskAsADraftAndLeavesAPublishRequest)
{
    const QString id = engine.addMask("ev1", "gif", maskPng());
    request(id, "");
    EXPECT_FALSE(flow->opening()); // waits for the project list
    EXPECT_TRUE(links.pendingImportMasque());
    // Marking the flow ready consumes the request: the pending import is cleared at once, and the
    // status label shows while the mask is fetched.
    flow->setPret(true);
    EXPECT_FALSE(links.pendingImportMasque());
    EXPECT_TRUE(flow->findChild<QLabel*>("masque-a-editer-status")->isVisible());
    ASSERT_TRUE(waitIdle());

    ASSERT_EQ(created.size(), 1u);
    // With an empty event name the draft gets the generic title; a later test shows the event name
    // "Gala" giving "Masque photo de Gala".
    EXPECT_EQ(jsonStringOr(created[0].metadata, "name", ""), "Masque photo à compléter");
    EXPECT_EQ(jsonStringOr(created[0].metadata, "content_type", ""), "video");
    ASSERT_EQ(created[0].elements.size(), 2u); // one window, the mask image
    EXPECT_TRUE(created[0].elements[0].is(ElementType::PhotoZone));
    EXPECT_EQ(editorShown, 1);
    // The origin's id is "id3", the third id the generator handed out, and it maps the GIF capture
    // mode to the imported mask id.
    EXPECT_EQ(links.masqueDOrigine(), (MasqueDOrigine{"id3", "ev1", {{CaptureMode::Gif, id}}}));
    // The empty event name falls back to the event id, so the publish request carries "ev1" in
    // both fields.
    EXPECT_EQ(links.pendingPublish(), (PublishRequest{"ev1", "ev1"}));
}

TEST_F(ImportMasqueTest, FailuresShowTheirReason)
{
    // "broken" has no image and its thumbnail route answers 500, "text" answers with HTML instead
    // of image bytes, and "missing" is an id the engine never created.
    const QString broken = engine.addMask("ev1", "gif");
    engine.server().setStatus(FakeLiveEngine::path("/events/ev1/masks/" + broken + "/thumbnail"), 500);
    const QString text = engine.addMask("ev1", "gif", "<html>pas une image</html>");
    struct Case
    {
        QString mask;
        const char* code;
        const char* alert;
    };
    const std::vector<Case> cases = {
        {"missing", "E_MASQUE_INTROUVABLE", "Impossible d'ouvrir ce masque photo : il n'existe plus sur l'événement."},
        {broken, "E_MASQUE_INJOIGNABLE", "Impossible d'ouvrir ce masque photo : Orlane ne répond pas sur ce poste."},
        {text, "E_MASQUE_ILLISIBLE", "Impossible d'ouvrir ce masque photo : le fichier n'est pas une image lisible."},
    };
    // The flow is made ready once, before the loop, so each request starts opening as soon as it
    // is queued.
    flow->setPret(true);
    for (const Case& c : cases) {
        // The recorder and the log capture are made for each pass, so each case's checks see only
        // what its own request produced.
        Recorder telemetry;
        LogCapture logs;
        request(c.mask, "Gala");
        ASSERT_TRUE(waitIdle());
        EXPECT_TRUE(telemetry.seen().contains(c.code)) << c.code;
        EXPECT_EQ(flow->findChild<QLabel*>("masque-a-editer-alert-text")->text(), QString::fromUtf8(c.alert));
        // Every failure, whatever its cause, writes exactly one "ouverture impossible" log line.
        EXPECT_EQ(logs.count("[Vellumo:MasqueAEditer] ouverture impossible ("), 1) << c.code;
    }
    EXPECT_TRUE(created.empty());
    EXPECT_FALSE(links.pendingPublish());
}

TEST_F(ImportMasqueTest, MissingProjectAsksFirstAndOneOpeningAtATime)
{
    const QString id = engine.addMask("ev1", "gif", maskPng());
    flow->setPret(true);
    request(id, "Gala", "projet-introuvable");
    auto* modal = qobject_cast<ConfirmModal*>(OverlayHost::of(window.get())->topModal());
    ASSERT_TRUE(modal);
    // Cancelling ends the flow before any network call: the fake server has seen no request at
    // all.
    modal->cancelButton()->click();
    QTest::qWait(20);
    EXPECT_FALSE(flow->opening());
    EXPECT_TRUE(engine.server().requests().isEmpty());

    const QString thumbnail = FakeLiveEngine::path("/events/ev1/masks/" + id + "/thumbnail");
    // Holding the thumbnail route keeps the first opening in flight so that a second request can
    // arrive during it.
    engine.server().hold(thumbnail);
    request(id, "Gala", "projet-introuvable");
    modal = qobject_cast<ConfirmModal*>(OverlayHost::of(window.get())->topModal());
    ASSERT_TRUE(modal);
    modal->confirmButton()->click();
    EXPECT_TRUE(flow->opening());
    request(id, "Autre"); // dropped while the first opens
    // The second request is consumed and thrown away rather than queued, so the pending slot is
    // empty and only one project is created below.
    EXPECT_FALSE(links.pendingImportMasque());
    // Releasing only once the held count reads 1 makes sure the first opening's request really
    // reached the server.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.server().heldCount(thumbnail) == 1; }, 10000));
    engine.server().release(thumbnail);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(created.size(), 1u);
    // The draft is named after the first request's event, not after the dropped "Autre".
    EXPECT_EQ(jsonStringOr(created[0].metadata, "name", ""), "Masque photo de Gala");
    EXPECT_EQ(engine.server().heldCount(thumbnail), 0);
}

namespace {

// Runs the fixture once for each theme and language pair in the tuple. TearDown puts the dark
// theme back because setTheme changes it for the whole process.
class ImportMasqueLook : public ImportMasqueTest, public ::testing::WithParamInterface<std::tuple<const char*, const char*>>
{
protected:
    void TearDown() override
    {
        ImportMasqueTest::TearDown();
        Theme::setTheme(QString::fromLatin1(Theme::DARK));
    }
};

} // namespace

// The alert's close, on the home screen where the strip lives, is boxed like
// the closes of the strips above it: its cross keeps off its border, and no
// button of the strip is left to the style's own look.
TEST_P(ImportMasqueLook, AlertCloseWearsTheHomeScreensLook)
{
    const auto [theme, language] = GetParam();
    Theme::setTheme(QString::fromLatin1(theme));
    test::translations().changeLanguage(QString::fromLatin1(language));
    window->resize(800, 600);
    flow->setPret(true);
    // A mask id the engine lacks fails quickly, and that failure is what shows the alert with its
    // close button.
    request("missing", "Gala");
    ASSERT_TRUE(waitIdle());
    auto* close = flow->findChild<QAbstractButton*>(QStringLiteral("masque-a-editer-alert-close"));
    ASSERT_TRUE(close);
    ASSERT_TRUE(QTest::qWaitFor([&] { return close->isVisible(); }, 10000));
    // settle lets the pending layout and style passes finish before the window is grabbed.
    settle();

    const QImage shot = window->grab().toImage();
    // Each pair writes its own screenshot, named by theme and language, under the test output
    // folder; nothing below reads it back.
    const QString dir = QStringLiteral(VELLUMO_TEST_OUTPUT_DIR "/screenshots");
    QDir().mkpath(dir);
    shot.save(dir + QStringLiteral("/mask-import-alert-%1-%2.png").arg(QLatin1String(theme), QLatin1String(language)));
    // The margins come from the grabbed image around the close button: the smaller of left and
    // right must reach 8 px, and the smaller of top and bottom 6 px.
    const std::optional<QMargins> room = textRoom(shot, window.get(), close);
    ASSERT_TRUE(room);
    EXPECT_GE(std::min(room->left(), room->right()), 8) << "across";
    EXPECT_GE(std::min(room->top(), room->bottom()), 6) << "down";
    // Every button that bareButtons reports is named in the failure message.
    const QStringList bare = bareButtons(flow);
    EXPECT_TRUE(bare.isEmpty()) << bare.join(QStringLiteral(", ")).toStdString();
}

// Combine yields four instances: dark and light, each in French and in German.
INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, ImportMasqueLook,
    ::testing::Combine(::testing::Values("dark", "light"), ::testing::Values("fr", "de")));
