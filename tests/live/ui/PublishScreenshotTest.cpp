// Pictures of every step of the publish dialog on a 1366 x 728 window (a
// laptop's screen less its panel), in
// both themes and the six languages, and of a mask brought back as a layout, kept in the build folder
// (tests/live/ui/screenshots/) for a look.

#include "support/Translations.h"
#include "PublishDialogFixture.h"

#include "kit/Theme.h"
#include "live/MaskAnalysis.h"
#include "render/Renderer.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>

using namespace vellumo;
using namespace vellumo::test;

namespace {

using Look = std::tuple<const char*, const char*>; // theme, language

// Fixture parameterised by a (theme, language) pair. The instantiation below crosses two themes
// with six languages, so each test in it runs twelve times, and every picture name carries both
// values.
class PublishScreenshot : public PublishDialogFixture, public ::testing::WithParamInterface<Look>
{
protected:
    // The base SetUp runs first because it provides window and engine. Theme and language are set
    // before any dialog opens, so every shot already shows them.
    void SetUp() override
    {
        PublishDialogFixture::SetUp();
        theme = QString::fromLatin1(std::get<0>(GetParam()));
        language = QString::fromLatin1(std::get<1>(GetParam()));
        Theme::setTheme(theme);
        test::translations().changeLanguage(language);
        window->resize(1366, 728);
        // ev3 has very long name and client strings and a start date, while ev4 is a short draft.
        // The event list therefore gets rows of both lengths beside whatever the fixture already
        // holds.
        engine.addEvent({{"id", "ev3"},
            {"name", "Soirée de gala de l'Association des commerçants du centre-ville de Villefranche-sur-Saône"},
            {"status", "in_progress"}, {"client", "Comité des fêtes et des animations culturelles de la ville"},
            {"start_date", "2025-06-14T18:00:00Z"}});
        engine.addEvent({{"id", "ev4"}, {"name", "Anniversaire Noé"}, {"status", "draft"}});
    }
    // Theme::setTheme changes global state. Putting dark back after the base teardown keeps a
    // light parameter from leaking into the next instance or into other suites.
    void TearDown() override
    {
        PublishDialogFixture::TearDown();
        Theme::setTheme(QString::fromLatin1(Theme::DARK));
    }
    // Waits 60 ms so pending events and repaints land, then grabs the whole window. The picture
    // goes to <output>/screenshots/<what>-<theme>-<language>.png, and mkpath creates the folder on
    // first use. For example, shoot("pd-3-modes") under light and de writes
    // pd-3-modes-light-de.png.
    void shoot(const QString& what)
    {
        QTest::qWait(60);
        const QString dir = QStringLiteral(VELLUMO_TEST_OUTPUT_DIR "/screenshots");
        QDir().mkpath(dir);
        window->grab().toImage().save(dir + QStringLiteral("/%1-%2-%3.png").arg(what, theme, language));
    }

    QString theme;
    QString language;
};

} // namespace

TEST_P(PublishScreenshot, EveryStep)
{
    // ev1 gets 17 photo_ia masks, 20 boomerang masks and one photo_no_ai mask. The project below
    // records that last mask's id as already published, so selecting photo_no_ai again leads to
    // the ConfirmUpdate step.
    for (int i = 0; i < 17; ++i)
        engine.addMask("ev1", "photo_ia");
    for (int i = 0; i < 20; ++i)
        engine.addMask("ev1", "boomerang");
    const QString old = engine.addMask("ev1", "photo_no_ai");
    // Requests to /health/version stay unanswered until release() further down. The publishing
    // step waits on one of them, which freezes the run long enough for its picture.
    engine.server().hold(FakeLiveEngine::path("/health/version"));

    open(layoutWith(2), PublishProject{"p1", "Gala",
                            Json{{"id", "p1"}, {"lastPublishedEventId", "ev1"},
                                {"lastPublishedMaskIds", {{"photo_no_ai", old.toStdString()}}}}});
    shoot("pd-1-loading");
    ASSERT_TRUE(waitStep(PublishDialog::Step::Events));
    shoot("pd-2-events");
    dialog->goToModes();
    ASSERT_TRUE(waitStep(PublishDialog::Step::ModeSelection));
    // Two modes are chosen. photo_no_ai is the one with a published mask and photo_ia is new, so
    // the run covers both an update and a fresh upload.
    dialog->toggleMode(CaptureMode::PhotoNoAi);
    dialog->toggleMode(CaptureMode::PhotoIa);
    shoot("pd-3-modes");
    dialog->requestPublish();
    ASSERT_TRUE(waitStep(PublishDialog::Step::ConfirmUpdate));
    shoot("pd-4-confirm");
    // The old mask's own path now answers 500, so any request the run sends to it fails.
    engine.server().setStatus(FakeLiveEngine::path("/events/ev1/masks/" + old), 500);
    dialog->startRun(true);
    ASSERT_TRUE(waitStep(PublishDialog::Step::Publishing));
    shoot("pd-5-publishing");
    // The second mode fails at the engine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.server().heldCount(FakeLiveEngine::path("/health/version")) == 1; }));
    // Targets containing "photo_ia" get 507 with an error detail, and all others get a new
    // photo_no_ai mask. "photo_no_ai" does not contain "photo_ia", so the results step shows one
    // failure and one success.
    engine.server().setHandler(FakeLiveEngine::path("/events/ev1/masks"), [](const FakeRequest& request) {
        FakeResponse answer;
        answer.contentType = "application/json";
        if (request.target.contains("photo_ia")) {
            answer.status = 507;
            answer.body = R"({"detail":{"message":"[E_DISK] Espace disque insuffisant sur la borne"}})";
        } else {
            answer.body = R"({"mask":{"id":"m-new-0123456789","mode":"photo_no_ai"}})";
        }
        return answer;
    });
    engine.server().release(FakeLiveEngine::path("/health/version"));
    ASSERT_TRUE(waitStep(PublishDialog::Step::Results));
    shoot("pd-6-results");
    dialog->close();

    // A closed endpoint plus a fresh HttpClient built for it makes the next open fail to connect.
    endpoint = FakeLiveEngine::closedEndpoint();
    http = std::make_unique<HttpClient>(FakeLiveEngine::capabilitiesFor(endpoint));
    open(layoutWith(1));
    ASSERT_TRUE(waitStep(PublishDialog::Step::ConnectionError));
    shoot("pd-7-connection-error");
    dialog->close();
    // Only the endpoint string changes here. The HttpClient built for the closed endpoint is kept,
    // and the dialog is expected to reach ScopeError.
    endpoint = QStringLiteral("http://127.0.0.1:17421");
    open(layoutWith(1));
    ASSERT_TRUE(waitStep(PublishDialog::Step::ScopeError));
    shoot("pd-8-scope-error");
}

// Two themes times six languages gives twelve instances, named Looks/PublishScreenshot.EveryStep/0
// to /11.
INSTANTIATE_TEST_SUITE_P(Looks, PublishScreenshot,
    ::testing::Combine(::testing::Values("dark", "light"), ::testing::Values("fr", "en", "es", "de", "it", "pt")));

// A mask brought back: windows in red under the locked drawing, the lifted
// pieces outlined.
TEST(PublishScreenshotMask, MaskBroughtBack)
{
    // The mask is 1200 x 1800 and starts transparent. The top 1500 rows are filled opaque, three
    // holes are cleared in them, rows 1500 to 1800 stay open, and five opaque discs sit in that
    // open band. That layout yields the four zones and five layers expected below.
    QImage mask(1200, 1800, QImage::Format_ARGB32);
    mask.fill(Qt::transparent);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(0, 0, 1200, 1500), QColor(50, 40, 80));
    // Clear mode writes fully transparent pixels whatever the brush colour, so each shape punches
    // a window through the fill.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(80, 80, 1040, 700), 40, 40);
    p.drawRect(QRectF(80, 840, 500, 600));
    p.drawEllipse(QRectF(640, 840, 480, 600));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setBrush(QColor(240, 190, 60));
    p.setPen(Qt::NoPen);
    // The disc centres fall at x = 150, 370, 590, 810 and 1030 with radius 45. That puts them 130
    // px apart edge to edge, all inside the width and the bottom band.
    for (int i = 0; i < 5; ++i)
        p.drawEllipse(QPointF(150 + i * 220, 1600), 45, 45);
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The analysis takes encoded PNG bytes, not a QImage, so the mask goes through a buffer.
    mask.save(&buffer, "PNG");

    const MasqueAnalyse analyse = analyserMasque(png);
    EXPECT_EQ(analyse.zones.size(), 4u); // three windows and the open bottom
    EXPECT_EQ(analyse.calques.size(), 5u); // the stickers, apart from the frame
    const Template doc = projetDepuisMasque(analyse, "Masque", CaptureMode::PhotoIa);
    // Photo zones render as placeholders. Each detected layer's bounding box is then drawn over
    // the render in dashed cyan.
    QImage shot = renderLayoutImage(doc, RenderOptions{PhotoZoneStyle::Placeholder});
    QPainter outline(&shot);
    outline.setPen(QPen(Qt::cyan, 4, Qt::DashLine));
    for (const CalqueAnalyse& c : analyse.calques)
        outline.drawRect(c.x, c.y, c.largeur, c.hauteur);
    outline.end();
    const QString dir = QStringLiteral(VELLUMO_TEST_OUTPUT_DIR "/screenshots");
    QDir().mkpath(dir);
    // Scaling 1200 x 1800 into 600 x 900 with the aspect kept gives exactly half size.
    shot.scaled(600, 900, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(dir + "/mask-brought-back.png");
}
