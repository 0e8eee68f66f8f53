/*
 * Runs whole publications against a fake live engine and checks what reaches it and what comes
 * back. That covers upload queries, stored masks and their zone text, the published outcome, the
 * pending deep link, telemetry and logs. RunFixture wires a PublishRun to an HttpClient on the
 * fake engine, a DeepLinkModel and a fixed clock, so file names are predictable. Its render
 * callback answers at once with bytes naming the current mode, or fails for the modes in
 * failingRenders. Each test seeds events, masks or forced HTTP answers, starts a job, waits until
 * the run stops and inspects the results.
 */
#include "live/PublishRun.h"

#include "LiveTestSupport.h"
#include "live/DeepLinkModel.h"
#include "live/PublishRules.h"
#include "core/Futures.h"
#include "platform/HttpClient.h"
#include "render/Renderer.h"
#include "support/FakeLiveEngine.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <set>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// A mirrored two-cut sheet with no marginSize key and one zone.
Template twoCutSheet()
{
    Template t;
    t.id = "tpl1";
    t.name = "Gala";
    t.canvas = Canvas(Json{{"width", 1200}, {"height", 1800}, {"twoCutEnabled", true}, {"twoCutMirror", true}});
    t.elements.emplace_back(Json{{"id", "z"}, {"type", "photo_zone"}, {"x", 100}, {"y", 100}, {"width", 300},
        {"height", 400}, {"zIndex", 0}});
    return t;
}

LiveEvent event(const QString& id, const QString& name)
{
    LiveEvent e;
    e.id = id;
    e.name = name;
    e.status = "active";
    return e;
}

// A run against the fake engine; renders answer at once unless told to fail.
struct RunFixture
{
    FakeLiveEngine engine;
    HttpClient http{engine.capabilities()};
    DeepLinkModel links;
    std::set<CaptureMode> failingRenders;
    int renders = 0;
    // The render callback reads the mode from the run's own progress, so it expects progress to be
    // set before each render. It also counts renders so tests can tell that a failed mode did not
    // stop the next one.
    PublishRun run{PublishRun::Dependencies{
        [this] { return std::optional<LiveEngineClient>(LiveEngineClient(http, engine.endpoint())); },
        [this](const Template&) -> QFuture<QByteArray> {
            const CaptureMode mode = run.progress()->mode;
            ++renders;
            if (failingRenders.count(mode))
                return failedFuture<QByteArray>(RenderError("Failed to create blob"));
            // The bytes name the mode, so tests can tell which render became which mask.
            return readyFuture(QByteArray("PNG-") + captureModeText(mode).toLatin1());
        },
        &links, [] { return qint64(1700000000000); }}};
    std::vector<PublishOutcome> published;

    RunFixture()
    {
        engine.addEvent({{"id", "ev1"}, {"name", "Gala"}});
        // Connected before any run starts, so that every published outcome is collected.
        QObject::connect(&run, &PublishRun::published, [this](const PublishOutcome& o) { published.push_back(o); });
    }

    // Fails the test if the run refuses the job or has not stopped within 10 seconds.
    void runToEnd(PublishJob job)
    {
        ASSERT_TRUE(run.start(std::move(job)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !run.running(); }, 10000));
    }
    // Valid only after a publication; `at` throws when none was emitted.
    const PublishOutcome& outcome() const { return published.at(0); }
};

PublishProject project(Json metadata = Json::object())
{
    return PublishProject{"p1", QString::fromUtf8("Fête"), std::move(metadata)};
}

} // namespace

TEST(PublishRun, TwoModesOfATwoCutSheet)
{
    RunFixture f;
    TelemetrySpy telemetry;
    // A pending publish is set so the test can check that a successful run clears it.
    f.links.setPendingPublish({"ev1", "Gala"});
    f.runToEnd({twoCutSheet(), project(), event("ev1", "Gala"), {CaptureMode::PhotoNoAi, CaptureMode::PhotoIa}, {}});

    // Cut parameters go only with the photo_no_ai upload; the photo_ia upload carries none.
    const auto uploads = f.engine.uploads();
    ASSERT_EQ(uploads.size(), 2);
    EXPECT_EQ(uploads[0].query.queryItemValue("capture_mode"), "photo_no_ai");
    EXPECT_EQ(uploads[0].query.queryItemValue("cut_type"), "cut_2inch");
    EXPECT_EQ(uploads[0].query.queryItemValue("cut_capture_mode"), "duplicate");
    EXPECT_EQ(uploads[0].query.queryItemValue("source_project_id"), "p1");
    EXPECT_EQ(uploads[1].query.queryItemValue("capture_mode"), "photo_ia");
    EXPECT_FALSE(uploads[1].query.hasQueryItem("cut_type"));
    EXPECT_FALSE(uploads[1].query.hasQueryItem("cut_capture_mode"));
    // Both halves are described, and the file is named after the project.
    const auto masks = f.engine.masks("ev1");
    ASSERT_EQ(masks.size(), 2);
    // "Fête" folds to "F_te", followed by the fixed clock value.
    EXPECT_EQ(masks[0].fileName, "mask_F_te_1700000000000.png");
    EXPECT_EQ(masks[0].png, "PNG-photo_no_ai");
    ASSERT_TRUE(masks[0].zones);
    // The zone text starts with the mirrored copy's box, the same order PublishRules sorts into.
    EXPECT_TRUE(masks[0].zones->startsWith(R"([{"bounds":[690,100,990,500])"));

    ASSERT_EQ(f.published.size(), 1u);
    const PublishOutcome out = f.outcome();
    EXPECT_EQ(out.projectId, "p1");
    // The single maskId is the first mode's id.
    EXPECT_EQ(out.maskId, masks[0].id);
    EXPECT_EQ(out.maskIds, (MaskIds{{CaptureMode::PhotoNoAi, masks[0].id}, {CaptureMode::PhotoIa, masks[1].id}}));
    EXPECT_FALSE(f.links.pendingPublish());
    EXPECT_TRUE(telemetry.events().filter("project.composition").size() == 1);
}

TEST(PublishRun, UpdateReplacesVideoAndVideoHd)
{
    RunFixture f;
    // One existing mask under video and one under video_hd.
    const QString a = f.engine.addMask("ev1", "video");
    const QString b = f.engine.addMask("ev1", "video_hd");
    const Json metadata{{"lastPublishedEventId", "ev1"},
        {"lastPublishedMaskIds", {{"video", a.toStdString()}, {"video_hd", b.toStdString()}}}};
    Template doc = twoCutSheet();
    // A plain canvas, so the zone is not doubled and one zone leaves Video allowed.
    doc.canvas = Canvas(Json{{"width", 1920}, {"height", 1080}});

    const MaskIds known = masquesConnus({}, metadata, "ev1", {CaptureMode::Video});
    // Asks the engine which masks the chosen modes would replace; for Video that is both the video
    // and video_hd masks.
    auto existing = f.run.masquesExistants("ev1", {CaptureMode::Video}, known);
    ASSERT_TRUE(waitFor(existing));
    const auto toReplace = existing.result();
    EXPECT_EQ(toReplace.at(CaptureMode::Video), (std::vector<QString>{a, b}));

    f.runToEnd({doc, project(metadata), event("ev1", "Gala"), {CaptureMode::Video}, toReplace});
    const auto masks = f.engine.masks("ev1");
    // One mask left and it is new, so both old masks were deleted.
    ASSERT_EQ(masks.size(), 1);
    EXPECT_NE(masks[0].id, a);
    ASSERT_EQ(f.published.size(), 1u);
    EXPECT_EQ(f.outcome().maskIds, (MaskIds{{CaptureMode::Video, masks[0].id}}));
}

TEST(PublishRun, FailuresStayWithTheirMode)
{
    struct Case
    {
        const char* name;
        std::set<CaptureMode> failingRenders;
        bool uploadsFail;
        bool published;
    };
    const std::vector<Case> cases = {
        {"one render fails", {CaptureMode::PhotoNoAi}, false, true},
        {"every upload fails", {}, true, false},
    };
    for (const Case& c : cases) {
        RunFixture f;
        f.failingRenders = c.failingRenders;
        f.links.setPendingPublish({"ev1", "Gala"});
        // Every mask upload gets a 500 with a tagged engine message.
        if (c.uploadsFail)
            f.engine.server().setStatus(FakeLiveEngine::path("/events/ev1/masks"), 500,
                R"({"detail":{"message":"[E_DISK] Disque plein"}})");
        f.runToEnd({twoCutSheet(), project(), event("ev1", "Gala"), {CaptureMode::PhotoNoAi, CaptureMode::PhotoIa}, {}});

        const auto& results = f.run.results();
        ASSERT_EQ(results.size(), 2u) << c.name;
        // A failing mode does not stop the next: both modes are rendered and both get a result.
        EXPECT_EQ(f.renders, 2) << c.name; // a failing mode does not stop the next
        EXPECT_EQ(f.published.size(), c.published ? 1u : 0u) << c.name;
        // The pending link is kept only when nothing was published.
        EXPECT_EQ(f.links.pendingPublish().has_value(), !c.published) << c.name;
        if (c.published) {
            EXPECT_FALSE(results[0].success);
            EXPECT_TRUE(results[1].success);
            // When the first mode fails, the outcome's maskId comes from the one that succeeded.
            EXPECT_EQ(f.outcome().maskId, results[1].maskId);
        } else {
            EXPECT_EQ(messageSansEtiquette(results[0].error), "Disque plein");
        }
    }
}

// A failed upload says whether the engine answered: its own explanation is
// shown as it gave it, a connection dropped before the answer is told apart
// from it (the transport's text means nothing to an operator).
TEST(PublishRun, AFailedUploadSaysWhetherTheEngineAnswered)
{
    struct Case
    {
        const char* name;
        bool hangsUp;
        bool noAnswer;
    };
    const std::vector<Case> cases = {
        {"the engine explains", false, false},
        {"the engine hangs up before answering", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunFixture f;
        const QString masks = FakeLiveEngine::path("/events/ev1/masks");
        if (c.hangsUp) {
            // The engine would answer 200 but drops the connection, so no answer arrives.
            f.engine.server().setStatus(masks, 200, R"({"mask":{"id":"m-lost","mode":"photo_no_ai"}})");
            f.engine.server().setDropConnection(masks, 0);
        } else {
            // A real engine refusal, with its own message in the body.
            f.engine.server().setStatus(masks, 507, R"({"detail":{"message":"[E_DISK] Disque plein"}})");
        }
        f.runToEnd({twoCutSheet(), project(), event("ev1", "Gala"), {CaptureMode::PhotoNoAi}, {}});

        const auto& results = f.run.results();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_FALSE(results[0].success);
        EXPECT_FALSE(results[0].scopeRefused);
        // noAnswer tells a dropped connection apart from an answer that explains the failure.
        EXPECT_EQ(results[0].noAnswer, c.noAnswer);
        EXPECT_FALSE(results[0].error.isEmpty());
        if (!c.noAnswer) {
            EXPECT_EQ(messageSansEtiquette(results[0].error), "Disque plein");
        }
        EXPECT_TRUE(f.published.empty());
    }
}

// The project's ids were published to another event: an engine numbering
// masks per event could give the same id to someone else's mask there.
TEST(PublishRun, RememberedIdsOfAnotherEventAreLeftAlone)
{
    RunFixture f;
    f.engine.addEvent({{"id", "ev2"}, {"name", "Autre"}});
    // The other event's mask has the very id the metadata remembers for ev1.
    const QString theirs = f.engine.addMask("ev2", "photo_ia");
    const Json metadata{{"lastPublishedEventId", "ev1"}, {"lastPublishedMaskIds", {{"photo_ia", theirs.toStdString()}}},
        {"lastPublishedMaskId", theirs.toStdString()}};

    // Ids remembered for ev1 are not treated as ev2's, so nothing there is replaced.
    EXPECT_TRUE(masquesConnus({}, metadata, "ev2", {CaptureMode::PhotoIa}).empty());
    f.runToEnd({twoCutSheet(), project(metadata), event("ev2", "Autre"), {CaptureMode::PhotoIa}, {}});
    ASSERT_EQ(f.published.size(), 1u);
    const auto masks = f.engine.masks("ev2");
    // Their mask survives next to the new one.
    ASSERT_EQ(masks.size(), 2);
    EXPECT_EQ(f.outcome().maskIds, (MaskIds{{CaptureMode::PhotoIa, masks[1].id}}));
}

TEST(PublishRun, AnswerWithoutMaskIdAndFailedDeletion)
{
    RunFixture f;
    LogCapture logs;
    const QString old = f.engine.addMask("ev1", "photo_ia");
    // Deleting the old mask answers 500, and the upload answers without a mask id.
    f.engine.server().setStatus(FakeLiveEngine::path("/events/ev1/masks/" + old), 500);
    f.engine.server().setStatus(FakeLiveEngine::path("/events/ev1/masks"), 200, R"({"mask":{"mode":"photo_ia"}})");
    const Json metadata{{"lastPublishedEventId", "ev1"}, {"lastPublishedMaskIds", {{"photo_ia", old.toStdString()}}}};
    // The mask list to replace is given directly, including an empty id after the old one.
    f.runToEnd({twoCutSheet(), project(metadata), event("ev1", "Gala"), {CaptureMode::PhotoIa},
        {{CaptureMode::PhotoIa, {old, QString()}}}});

    ASSERT_EQ(f.run.results().size(), 1u);
    EXPECT_TRUE(f.run.results()[0].success);
    // The success stands; the failed deletion is flagged and logged once.
    EXPECT_TRUE(f.run.results()[0].ancienNonRetire);
    EXPECT_EQ(logs.count("[Vellumo:Publication] ancien masque non retiré (photo_ia) :"), 1);
    ASSERT_EQ(f.published.size(), 1u);
    // No id to store: the remembered one still names the old mask, which stayed.
    EXPECT_EQ(f.outcome().maskId, "");
    EXPECT_EQ(f.outcome().maskIds, (MaskIds{{CaptureMode::PhotoIa, old}}));
}

TEST(PublishRun, OneRunAtATimeOnTheDocumentItStartedWith)
{
    RunFixture f;
    // Holding the version check keeps the first run running while the second start is tried.
    f.engine.server().hold(FakeLiveEngine::path("/health/version"));
    Template doc = twoCutSheet();
    ASSERT_TRUE(f.run.start({doc, project(), event("ev1", "Gala"), {CaptureMode::PhotoIa}, {}}));
    // A second start is refused while a run is in progress.
    EXPECT_FALSE(f.run.start({doc, project(), event("ev1", "Gala"), {CaptureMode::PhotoNoAi}, {}}));
    EXPECT_TRUE(f.run.running());
    EXPECT_EQ(f.run.progress()->total, 1);
    f.engine.server().release(FakeLiveEngine::path("/health/version"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.run.running(); }, 10000));
    // Only the first run uploaded anything.
    EXPECT_EQ(f.engine.uploads().size(), 1);
    // A job with no mode is refused.
    EXPECT_FALSE(f.run.start({doc, project(), event("ev1", "Gala"), {}, {}})); // no mode
}

TEST(PublishRun, OriginMasksFollowTheRun)
{
    RunFixture f;
    // Origin masks for this template and event, under VideoHd.
    f.links.setMasqueDOrigine(MasqueDOrigine{"tpl1", "ev1", {{CaptureMode::VideoHd, "m0"}}});
    Template doc = twoCutSheet();
    doc.canvas = Canvas(Json{{"width", 1920}, {"height", 1080}});
    // Without a project, the file is named "template" and the outcome carries no project id. The
    // origin masks are rewritten to the new Video mask.
    f.runToEnd({doc, std::nullopt, event("ev1", "Gala"), {CaptureMode::Video}, {}});
    const auto masks = f.engine.masks("ev1");
    ASSERT_EQ(masks.size(), 1);
    EXPECT_EQ(masks[0].fileName, "mask_template_1700000000000.png");
    EXPECT_EQ(f.links.masqueDOrigine()->maskIds, (MaskIds{{CaptureMode::Video, masks[0].id}}));
    EXPECT_EQ(f.outcome().projectId, "");
}
