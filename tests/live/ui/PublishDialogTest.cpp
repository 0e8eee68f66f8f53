/*
 * Exercises the publish dialog step by step: the event list, search and lookup by code, mode
 * selection and its limits, confirming an update, results, connection errors, and the dialog's
 * look and layout stability. Each test opens the dialog through the fixture and waits for a step
 * with waitStep. It then drives the dialog through its public calls or through simulated mouse and
 * key input. Several tests change the theme or the language for the whole process, and the fake
 * engine's server can hold, fail or drop requests to put the dialog in a given state.
 */
#include "support/Translations.h"
#include "PublishDialogFixture.h"
#include "support/DialogChecks.h"

#include "kit/I18n.h"
#include "kit/Theme.h"

using namespace vellumo;
using namespace vellumo::test;

using PublishDialogTest = PublishDialogFixture;


TEST_F(PublishDialogTest, EventsSearchAndCode)
{
    open(layoutWith(1));
    ASSERT_TRUE(waitStep(PublishDialog::Step::Events));
    // The archived event and the bundled demo are left out of the plain list.
    EXPECT_EQ(visibleIds(), (std::vector<QString>{"ev1", "ev2"}));
    auto* list = dialog->findChild<QListWidget*>("pd-events");
    ASSERT_TRUE(list);
    // A row joins a status mark, the name, the client and the start date, with the date written
    // day/month/year in French: 2024-03-05 reads 05/03/2024.
    EXPECT_EQ(list->item(0)->text(), QString::fromUtf8("🟢 Mariage Élodie · Studio Nord · 05/03/2024"));

    // The search ignores case and accents: "elodie" matches the accented spelling in the first
    // event's name, and "NORD" matches its client.
    dialog->setSearch("elodie");
    EXPECT_EQ(visibleIds(), (std::vector<QString>{"ev1"}));
    dialog->setSearch("NORD");
    EXPECT_EQ(visibleIds(), (std::vector<QString>{"ev1"}));

    // An archived event found by its code is offered, first.
    dialog->setCode("65-43 21x");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->selectedEventId() == "old"; }, 10000));
    // The found event goes first, ahead of the list still filtered by "NORD".
    EXPECT_EQ(visibleIds(), (std::vector<QString>{"old", "ev1"}));

    dialog->setCode("999999");
    auto* error = dialog->findChild<QLabel*>("pd-code-error");
    ASSERT_TRUE(QTest::qWaitFor([&] { return error->isVisible(); }, 10000));
    EXPECT_EQ(error->text(), "Aucun événement avec ce code");
}

// The event list is written in the language of the moment: switching it
// with the dialog open rewrites the "no events" row and the rows' dates.
TEST_F(PublishDialogTest, TheEventListFollowsALanguageSwitch)
{
    open(layoutWith(1));
    ASSERT_TRUE(waitStep(PublishDialog::Step::Events));
    auto* list = dialog->findChild<QListWidget*>("pd-events");
    ASSERT_TRUE(list);
    // settle after each switch lets the dialog rebuild its rows before they are read.
    const auto switchTo = [](const char* language) {
        test::translations().changeLanguage(QString::fromLatin1(language));
        settle();
    };
    const struct
    {
        const char* language;
        const char* noEvents;
        const char* firstRow;
    } cases[] = {
        {"en", "No events", "🟢 Mariage Élodie · Studio Nord · 03/05/2024"},
        {"de", "Keine Veranstaltungen", "🟢 Mariage Élodie · Studio Nord · 05.03.2024"},
        {"es", "Ningún evento", "🟢 Mariage Élodie · Studio Nord · 05/03/2024"},
        {"pt", "Nenhum evento", "🟢 Mariage Élodie · Studio Nord · 05/03/2024"},
    };
    for (const auto& c : cases) {
        // Each list made in French, then the language switched.
        switchTo("fr");
        // An empty search fills the list, so row 0 is the first event; "nothing like it" below
        // empties it down to the single "no events" row.
        dialog->setSearch("");
        switchTo(c.language);
        ASSERT_GT(list->count(), 0);
        // English puts the month first (03/05/2024), and German uses dots.
        EXPECT_EQ(list->item(0)->text(), QString::fromUtf8(c.firstRow)) << c.language;

        switchTo("fr");
        dialog->setSearch("nothing like it");
        switchTo(c.language);
        ASSERT_EQ(list->count(), 1);
        EXPECT_EQ(list->item(0)->text(), QString::fromUtf8(c.noEvents)) << c.language;
    }
}

TEST_F(PublishDialogTest, PendingRequestOpensModesOnlyForAnOfferedEvent)
{
    // The archived event is not offered, so its pending request leaves the dialog on the event
    // list.
    links.setPendingPublish({"old", "Archivé"});
    open(layoutWith(1));
    ASSERT_TRUE(waitStep(PublishDialog::Step::Events));
    // The 50 ms wait gives the dialog time to act on the request before the step is read again.
    QTest::qWait(50);
    EXPECT_EQ(dialog->step(), PublishDialog::Step::Events);
    dialog->close();

    links.setPendingPublish({"ev2", "Salon"});
    open(layoutWith(1));
    // An offered event skips straight to the modes, with that event selected.
    ASSERT_TRUE(waitStep(PublishDialog::Step::ModeSelection));
    EXPECT_EQ(dialog->selectedEventId(), "ev2");
}

TEST_F(PublishDialogTest, ModeRowsFollowZonesAndCounts)
{
    // Sixteen photo_ia masks stay under the 20 shown in its status, and twenty photo_no_ai masks
    // reach that limit.
    for (int i = 0; i < 16; ++i)
        engine.addMask("ev1", "photo_ia");
    for (int i = 0; i < 20; ++i)
        engine.addMask("ev1", "photo_no_ai");
    open(layoutWith(2));
    ASSERT_TRUE(waitStep(PublishDialog::Step::Events));
    dialog->selectEvent("ev1");
    dialog->goToModes();
    ASSERT_TRUE(waitStep(PublishDialog::Step::ModeSelection));

    EXPECT_EQ(dialog->zoneCount(), 2);
    EXPECT_FALSE(modeBox("photo_no_ai")->isEnabled());
    // At the limit the box is disabled and its status says so.
    EXPECT_EQ(modeStatus("photo_no_ai"), "Maximum atteint");
    EXPECT_TRUE(modeBox("photo_ia")->isEnabled());
    EXPECT_EQ(modeStatus("photo_ia"), "16/20");
    // Sixteen out of twenty is flagged through the "warning" value of the state property, which
    // style sheets can target.
    EXPECT_EQ(modeBox("photo_ia")->parentWidget()->findChild<QLabel*>("pd-mode-status")->property("state"), "warning");
    // Two zones rule out the three modes below: each is disabled, gives the zone count in its
    // status and shows an advice label.
    for (const char* mode : {"gif", "boomerang", "video"}) {
        EXPECT_FALSE(modeBox(mode)->isEnabled()) << mode;
        EXPECT_EQ(modeStatus(mode), "Une seule zone (2)") << mode;
        EXPECT_TRUE(modeBox(mode)->parentWidget()->findChild<QLabel*>("pd-mode-advice")) << mode;
    }
    auto* publish = dialog->findChild<QPushButton*>("pd-publish");
    // With nothing ticked, the publish button is disabled.
    EXPECT_FALSE(publish->isEnabled());
    dialog->toggleMode(CaptureMode::Gif); // refused
    dialog->toggleMode(CaptureMode::PhotoIa);
    EXPECT_EQ(dialog->chosenModes(), (std::vector<CaptureMode>{CaptureMode::PhotoIa}));
    // The publish button's label counts the chosen modes.
    EXPECT_EQ(dialog->findChild<QPushButton*>("pd-publish")->text(), "Publier (1)");
}

TEST_F(PublishDialogTest, VideoContentOffersThreeModes)
{
    open(layoutWith(1, ContentType::Video));
    ASSERT_TRUE(waitStep(PublishDialog::Step::Events));
    dialog->selectEvent("ev1");
    dialog->goToModes();
    ASSERT_TRUE(waitStep(PublishDialog::Step::ModeSelection));
    // Video content offers no photo_ia box, and with one zone the video row carries no advice.
    EXPECT_FALSE(modeBox("photo_ia"));
    ASSERT_TRUE(modeBox("video"));
    EXPECT_FALSE(modeBox("video")->parentWidget()->findChild<QLabel*>("pd-mode-advice"));
}

TEST_F(PublishDialogTest, UpdateReplacesTheProjectsMasks)
{
    // Two masks already on ev1, recorded on the project as its last video and video_hd masks.
    const QString a = engine.addMask("ev1", "video");
    const QString b = engine.addMask("ev1", "video_hd");
    Template doc = layoutWith(1);
    // A 1920 × 1080 canvas in place of the fixture's 1200 × 1800.
    doc.canvas = Canvas(Json{{"width", 1920}, {"height", 1080}});
    std::vector<PublishOutcome> outcomes;
    QObject::connect(&run, &PublishRun::published, [&](const PublishOutcome& o) { outcomes.push_back(o); });
    open(doc, PublishProject{"p1", "Gala",
                  Json{{"id", "p1"}, {"lastPublishedEventId", "ev1"},
                      {"lastPublishedMaskIds", {{"video", a.toStdString()}, {"video_hd", b.toStdString()}}}}});
    ASSERT_TRUE(waitStep(PublishDialog::Step::Events));
    EXPECT_EQ(dialog->selectedEventId(), "ev1"); // the last event is preselected
    dialog->goToModes();
    ASSERT_TRUE(waitStep(PublishDialog::Step::ModeSelection));
    dialog->toggleMode(CaptureMode::Video);
    dialog->requestPublish();
    ASSERT_TRUE(waitStep(PublishDialog::Step::ConfirmUpdate));
    // The row names the mode already published and the first 12 characters of its mask id,
    // followed by an ellipsis.
    EXPECT_EQ(dialog->findChild<QLabel*>("pd-confirm-row")->text(),
        QString::fromUtf8("✅ Vidéo — ") + a.left(12) + QString::fromUtf8("…"));
    // startRun(true) goes on from the confirmation, and the run then reports success.
    dialog->startRun(true);
    ASSERT_TRUE(waitStep(PublishDialog::Step::Results));
    EXPECT_EQ(dialog->findChild<QLabel*>("pd-result-heading")->text(), "Publication réussie");
    // Afterwards ev1 holds a single mask, and the run's outcome maps the video mode to that mask's
    // id.
    const auto masks = engine.masks("ev1");
    ASSERT_EQ(masks.size(), 1);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].maskIds, (MaskIds{{CaptureMode::Video, masks[0].id}}));
}

TEST_F(PublishDialogTest, PartialResultsShowTheEngineText)
{
    open(layoutWith(1));
    ASSERT_TRUE(waitStep(PublishDialog::Step::Events));
    dialog->selectEvent("ev2");
    dialog->goToModes();
    ASSERT_TRUE(waitStep(PublishDialog::Step::ModeSelection));
    dialog->toggleMode(CaptureMode::PhotoNoAi);
    dialog->toggleMode(CaptureMode::Gif);
    // The engine refuses gifs with a tagged message quoting a scope refusal.
    engine.server().setHandler(FakeLiveEngine::path("/events/ev2/masks"), [&](const FakeRequest& request) {
        FakeResponse answer;
        answer.contentType = "application/json";
        // Requests are told apart by their capture_mode query parameter: gif gets a 422 with the
        // tagged detail, and every other mode gets a created mask.
        if (request.target.contains("capture_mode=gif")) {
            answer.status = 422;
            answer.body = R"({"detail":{"message":"[E_GIF]  url not allowed on the configured scope ici"}})";
        } else {
            answer.body = R"({"mask":{"id":"m1","mode":"photo_no_ai"}})";
        }
        return answer;
    });
    dialog->requestPublish();
    ASSERT_TRUE(waitStep(PublishDialog::Step::Results));
    // One mode published and one refused gives the partial heading.
    EXPECT_EQ(dialog->findChild<QLabel*>("pd-result-heading")->text(), "Publication partielle");
    const auto details = dialog->findChildren<QLabel*>("pd-result-detail");
    ASSERT_EQ(details.size(), 2);
    EXPECT_EQ(details[0]->text(), "Publié");
    // The detail shows the engine's message without its "[E_GIF]" tag and the spaces after it.
    EXPECT_EQ(details[1]->text(), "url not allowed on the configured scope ici");
}

TEST_F(PublishDialogTest, ReopenedDuringARunShowsItsProgress)
{
    open(layoutWith(1));
    ASSERT_TRUE(waitStep(PublishDialog::Step::Events));
    dialog->selectEvent("ev2");
    dialog->goToModes();
    ASSERT_TRUE(waitStep(PublishDialog::Step::ModeSelection));
    // Holding the upload route keeps the run in Publishing after the dialog closes.
    engine.server().hold(FakeLiveEngine::path("/events/ev2/masks"));
    dialog->toggleMode(CaptureMode::PhotoIa);
    dialog->requestPublish();
    ASSERT_TRUE(waitStep(PublishDialog::Step::Publishing));
    dialog->close();
    // Closing calls the close callback once but leaves the run going.
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(run.running());

    open(layoutWith(1));
    // The new dialog opens straight at Publishing because it is given the same run.
    EXPECT_EQ(dialog->step(), PublishDialog::Step::Publishing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.server().heldCount(FakeLiveEngine::path("/events/ev2/masks")) == 1; }, 10000));
    engine.server().release(FakeLiveEngine::path("/events/ev2/masks"));
    ASSERT_TRUE(waitStep(PublishDialog::Step::Results));
    // Only one upload reaches the engine, so reopening did not start a second run.
    EXPECT_EQ(engine.uploads().size(), 1);
}

TEST_F(PublishDialogTest, ConnectionFailures)
{
    // A closed endpoint, with a client built for it, gives the connection error.
    endpoint = FakeLiveEngine::closedEndpoint();
    http = std::make_unique<HttpClient>(FakeLiveEngine::capabilitiesFor(endpoint));
    open(layoutWith(1));
    ASSERT_TRUE(waitStep(PublishDialog::Step::ConnectionError));
    dialog->close();

    // An address outside the URL scope: the request never leaves.
    endpoint = QStringLiteral("http://127.0.0.1:17421");
    open(layoutWith(1));
    ASSERT_TRUE(waitStep(PublishDialog::Step::ScopeError));
    // The client built for the closed endpoint stays in use, so the new address lies outside its
    // scope, and a retry meets the same refusal.
    dialog->retry();
    ASSERT_TRUE(waitStep(PublishDialog::Step::ScopeError));
}

// Opened a second time the event rows keep their height, and ticking modes
// leaves every row where it was, under the pointer, with the focus on the
// ticked box.
TEST_F(PublishDialogTest, RowsKeepTheirPlaceAcrossOpeningsAndTicks)
{
    Theme::setTheme(QString::fromLatin1(Theme::DARK)); // the style sheet pads the rows
    std::vector<int> rowHeights;
    // Opening 0 has no project and goes on to the modes; opening 1 comes back with ev1
    // preselected, as after a publish.
    for (int opening = 0; opening < 2; ++opening) {
        // Once published, the project remembers its event, which opens chosen.
        std::optional<PublishProject> project;
        if (opening == 1)
            project = PublishProject{"p1", "Gala", Json{{"id", "p1"}, {"lastPublishedEventId", "ev1"}}};
        open(layoutWith(1), project);
        ASSERT_TRUE(waitStep(PublishDialog::Step::Events));
        settle();
        auto* list = dialog->findChild<QListWidget*>("pd-events");
        ASSERT_TRUE(list && list->count() > 1);
        // "Salon", a row of one line at either opening.
        rowHeights.push_back(list->visualItemRect(list->item(1)).height());
        if (opening == 0) {
            dialog->selectEvent("ev1");
            dialog->goToModes();
            ASSERT_TRUE(waitStep(PublishDialog::Step::ModeSelection));
            dialog->close();
        }
    }
    EXPECT_EQ(rowHeights[1], rowHeights[0]);
    // The style sheet's padding adds at least 8 px to a line of text.
    EXPECT_GE(rowHeights[0], dialog->findChild<QListWidget*>("pd-events")->fontMetrics().height() + 8);

    dialog->selectEvent("ev2");
    dialog->goToModes();
    ASSERT_TRUE(waitStep(PublishDialog::Step::ModeSelection));
    settle();
    // Every mode row's rectangle in window coordinates, compared before and after each tick.
    const auto rowPlaces = [this] {
        std::vector<QRect> places;
        for (QWidget* row : dialog->findChildren<QWidget*>("pd-mode-row"))
            places.push_back(QRect(row->mapTo(window.get(), QPoint(0, 0)), row->size()));
        return places;
    };
    const std::vector<QRect> before = rowPlaces();
    ASSERT_FALSE(before.empty());
    // photo_ia is ticked, then gif, then photo_ia is unticked, so only gif stays chosen.
    for (const char* mode : {"photo_ia", "gif", "photo_ia"}) {
        QCheckBox* box = modeBox(mode);
        // A click 8 px in from the left, at mid-height, lands on the box's indicator.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        settle();
        EXPECT_EQ(rowPlaces(), before) << "after ticking " << mode;
        EXPECT_EQ(QApplication::focusWidget(), modeBox(mode)) << mode;
    }
    EXPECT_EQ(dialog->chosenModes(), (std::vector<CaptureMode>{CaptureMode::Gif}));
    EXPECT_EQ(dialog->findChild<QPushButton*>("pd-publish")->text(), "Publier (1)");
    EXPECT_TRUE(dialog->findChild<QPushButton*>("pd-publish")->isEnabled());
}

// The last-published event keeps its client and its date whole: its mark
// takes a line of its own, in every language.
TEST_F(PublishDialogTest, TheLastPublishedEventShowsItsClientAndDateWhole)
{
    Theme::setTheme(QString::fromLatin1(Theme::DARK)); // the style sheet pads the rows
    open(layoutWith(1), PublishProject{"p1", "Gala", Json{{"id", "p1"}, {"lastPublishedEventId", "ev1"}}});
    ASSERT_TRUE(waitStep(PublishDialog::Step::Events));
    auto* list = dialog->findChild<QListWidget*>("pd-events");
    ASSERT_TRUE(list);
    // Languages are switched with the dialog open, so each pass checks rows rewritten in place.
    for (const char* language : {"fr", "en", "es", "de", "it", "pt"}) {
        SCOPED_TRACE(language);
        test::translations().changeLanguage(QString::fromLatin1(language));
        settle();
        ASSERT_GT(list->count(), 1);
        const QStringList lines = list->item(0)->text().split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 2) << list->item(0)->text().toStdString();
        // Row 0 is the preselected event: its mark and translated label on the first line, and the
        // usual event row on the second.
        EXPECT_EQ(lines[0], QStringLiteral("⭐ ") + I18n::t(QStringLiteral("publish.lastPublished")));
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("🟢 Mariage Élodie · Studio Nord · "))) << lines[1].toStdString();
        const QFontMetrics metrics(list->font());
        const QRect row = list->visualItemRect(list->item(0));
        // Two lines, with room above and below them inside the row's highlight.
        EXPECT_GE(row.height(), 2 * metrics.height() + 6);
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), row.width() - 16) << line.toStdString();
        // The next row carries no mark and stays on one line.
        EXPECT_EQ(list->item(1)->text().count(QLatin1Char('\n')), 0);
    }
}

// An engine that reads the request and closes the connection without
// answering: one click on "Publier" reaches it once, and the dialog shows that
// nothing answered; an events listing dropped the same way is asked once and
// shows the connection error.
TEST_F(PublishDialogTest, AnEngineDroppingTheConnectionGetsOneRequest)
{
    // The front forwards to the engine's port, and for a path it is told to drop it reads the
    // request and closes the connection.
    DroppingFront front(engine.server().port());
    endpoint = front.baseUrl();
    http = std::make_unique<HttpClient>(FakeLiveEngine::capabilitiesFor(endpoint));
    const QString upload = FakeLiveEngine::path("/events/ev2/masks");
    open(layoutWith(1));
    ASSERT_TRUE(waitStep(PublishDialog::Step::Events));
    dialog->selectEvent("ev2");
    dialog->goToModes();
    ASSERT_TRUE(waitStep(PublishDialog::Step::ModeSelection));
    // Only the upload route is dropped, so the event listing and the modes still load.
    front.drop(upload);
    dialog->toggleMode(CaptureMode::PhotoIa);
    // A real mouse click on the button, the way an operator makes it.
    QTest::mouseClick(dialog->findChild<QPushButton*>("pd-publish"), Qt::LeftButton);
    ASSERT_TRUE(waitStep(PublishDialog::Step::Results));
    EXPECT_EQ(dialog->findChild<QLabel*>("pd-result-heading")->text(), QString::fromUtf8("La publication a échoué"));
    const auto details = dialog->findChildren<QLabel*>("pd-result-detail");
    ASSERT_EQ(details.size(), 1);
    EXPECT_FALSE(details[0]->text().isEmpty());
    QTest::qWait(100); // room for a copy that must not come
    // The drop is seen once and the engine never receives the upload, so nothing sent the request
    // again.
    EXPECT_EQ(front.droppedCount(upload), 1);
    EXPECT_TRUE(engine.uploads().isEmpty());
    dialog->close();

    const QString events = FakeLiveEngine::path("/events");
    // Dropping the events listing makes the dialog fail at its first request.
    front.drop(events);
    open(layoutWith(1));
    ASSERT_TRUE(waitStep(PublishDialog::Step::ConnectionError));
    QTest::qWait(100);
    EXPECT_EQ(front.droppedCount(events), 1);
}

// Escape and a click on the backdrop close the dialog at every step, reached
// the way the operator reaches it: with the mouse, whose clicks leave the
// focus on a button or a row that the next step takes away.
TEST_F(PublishDialogTest, EscapeAndTheBackdropCloseItAtEveryStep)
{
    const QString mask = engine.addMask("ev1", "photo_ia");
    // A project published to ev1 with a photo_ia mask that exists, so ticking photo_ia later leads
    // to the update question.
    const PublishProject project{"p1", "Gala",
        Json{{"id", "p1"}, {"lastPublishedEventId", "ev1"}, {"lastPublishedMaskIds", {{"photo_ia", mask.toStdString()}}}}};
    // Looks a button up by object name and clicks it only once it is known to be shown.
    const auto clickButton = [this](const char* name) {
        QPushButton* button = dialog->findChild<QPushButton*>(QLatin1String(name));
        ASSERT_TRUE(button && button->isVisible()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    };
    // The step shown, its widgets included (they show once the loop runs).
    const auto reach = [this](PublishDialog::Step step) {
        ASSERT_TRUE(waitStep(step)) << "at step " << (dialog ? int(dialog->step()) : -1);
        settle();
    };
    const auto tickPhotoIa = [this] {
        QCheckBox* box = modeBox("photo_ia");
        ASSERT_TRUE(box);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    };
    // One click selects the first row; with twice set, a double click follows on the same row,
    // which goes on to the modes.
    const auto clickRow = [this](bool twice) {
        auto* list = dialog->findChild<QListWidget*>("pd-events");
        ASSERT_TRUE(list && list->count() > 0);
        const QPoint at = list->visualItemRect(list->item(0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        if (twice)
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    };
    struct Case
    {
        const char* name;
        bool closedEngine;
        std::function<void()> reach;
        PublishDialog::Step step;
    };
    // Each case starts where opening leaves the dialog (the event list, or the connection error
    // for the closed engine) and ends at its step, reached with the mouse.
    const Case cases[] = {
        {"events, a row clicked", false, [&] { clickRow(false); }, PublishDialog::Step::Events},
        {"modes, by the publish button", false, [&] {
             clickRow(false);
             clickButton("pd-publish");
         }, PublishDialog::Step::ModeSelection},
        {"modes, by a double click", false, [&] { clickRow(true); }, PublishDialog::Step::ModeSelection},
        {"modes, back from the question", false, [&] {
             // With ev1 preselected from the project, the publish button goes from the event list
             // straight to the modes.
             clickButton("pd-publish");
             reach(PublishDialog::Step::ModeSelection);
             tickPhotoIa();
             clickButton("pd-publish");
             reach(PublishDialog::Step::ConfirmUpdate);
             clickButton("pd-back");
         }, PublishDialog::Step::ModeSelection},
        {"already published", false, [&] {
             clickButton("pd-publish");
             reach(PublishDialog::Step::ModeSelection);
             tickPhotoIa();
             // photo_ia was already published on ev1, so publishing it again asks whether to
             // update.
             clickButton("pd-publish");
         }, PublishDialog::Step::ConfirmUpdate},
        {"results", false, [&] {
             clickButton("pd-publish");
             reach(PublishDialog::Step::ModeSelection);
             tickPhotoIa();
             clickButton("pd-publish");
             reach(PublishDialog::Step::ConfirmUpdate);
             // Answering the question with pd-new-mask runs the publish through to its results.
             clickButton("pd-new-mask");
         }, PublishDialog::Step::Results},
        {"connection error, after a retry", true, [&] { clickButton("pd-retry"); }, PublishDialog::Step::ConnectionError},
    };
    const QString liveEndpoint = endpoint;
    for (const Case& c : cases) {
        // Each case runs twice: closed once by Escape and once by a click near the window's
        // top-left corner, outside the dialog's box.
        for (const bool byEscape : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (byEscape ? ", Escape" : ", backdrop"));
            endpoint = c.closedEngine ? FakeLiveEngine::closedEndpoint() : liveEndpoint;
            http = std::make_unique<HttpClient>(FakeLiveEngine::capabilitiesFor(endpoint));
            open(layoutWith(1), project);
            ASSERT_TRUE(waitStep(c.closedEngine ? PublishDialog::Step::ConnectionError : PublishDialog::Step::Events));
            settle();
            c.reach();
            reach(c.step);
            const int before = closes;
            if (byEscape)
                QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
            else
                clickAt(QPoint(4, 4));
            settle();
            EXPECT_EQ(closes, before + 1);
            // The QPointer is null only if the dialog was destroyed.
            EXPECT_FALSE(dialog);
            // A dialog left open is closed so that the next pass starts with none.
            if (dialog)
                dialog->close();
            settle();
        }
    }
}

// Open and left alone at its event list and at its modes, in a window small
// enough for them to scroll, the dialog lays nothing out again.
TEST_F(PublishDialogTest, IsQuietWhileNothingChanges)
{
    // Thirty more events in a window 320 px high make the event list longer than the room it has,
    // so it scrolls.
    for (int i = 0; i < 30; ++i)
        engine.addEvent({{"id", "many" + std::to_string(i)}, {"name", "Salon " + std::to_string(i)}, {"status", "active"}});
    window->resize(900, 320);
    open(layoutWith(2));
    ASSERT_TRUE(waitStep(PublishDialog::Step::Events));
    for (PublishDialog::Step step : {PublishDialog::Step::Events, PublishDialog::Step::ModeSelection}) {
        if (step == PublishDialog::Step::ModeSelection) {
            dialog->selectEvent("ev1");
            dialog->goToModes();
            ASSERT_TRUE(waitStep(step));
        }
        // The watch is made after the step is reached, so it counts only layouts from then on; any
        // relayout at rest fails that step.
        RelayoutWatch watch;
        watch.watch(QStringLiteral("publish"), dialog);
        EXPECT_EQ(watch.idleFor().value(QStringLiteral("publish")), 0) << int(step);
    }
}

// Each step is placed for its own size: the event list, taller than the
// connecting step before it, opens centred instead of hanging from where
// that short step stood, and so do the modes after it. Inside a step the
// box keeps its top edge (ticking a mode moves nothing).
TEST_F(PublishDialogTest, EachStepOpensCentredForItsOwnSize)
{
    Theme::setTheme(QString::fromLatin1(Theme::DARK));
    // A step is centred when its box's top sits at half the leftover height, but never above 16,
    // within 1 px. In a 728 px dialog a 500 px box sits at 114, and an 800 px box at 16.
    const auto centred = [this] {
        QWidget* box = dialog->box();
        const int top = std::max(16, (dialog->height() - box->height()) / 2);
        return std::abs(box->y() - top) <= 1;
    };
    // The box's rectangle in window coordinates.
    const auto place = [this] { return QRect(dialog->box()->mapTo(window.get(), QPoint(0, 0)), dialog->box()->size()); };
    for (const QSize size : {QSize(1366, 728), QSize(1400, 900)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        window->resize(size);
        settle();
        open(layoutWith(1));
        ASSERT_TRUE(waitStep(PublishDialog::Step::Events));
        settle();
        EXPECT_TRUE(centred()) << "events at y " << dialog->box()->y() << ", " << dialog->box()->height() << " high";
        // The event list must be at least partly visible, not pushed out of view.
        EXPECT_FALSE(dialog->findChild<QListWidget*>("pd-events")->visibleRegion().isEmpty());

        dialog->selectEvent("ev1");
        dialog->goToModes();
        ASSERT_TRUE(waitStep(PublishDialog::Step::ModeSelection));
        settle();
        EXPECT_TRUE(centred()) << "modes at y " << dialog->box()->y() << ", " << dialog->box()->height() << " high";
        const QRect modes = place();
        QCheckBox* box = modeBox("photo_ia");
        ASSERT_TRUE(box);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        settle();
        // After a tick, the box's top edge stays where the modes step placed it.
        EXPECT_EQ(place().top(), modes.top());
        // Closing before the next size means each size opens again from the connecting step.
        dialog->close();
        settle();
    }
}
