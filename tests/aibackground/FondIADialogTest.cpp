/*
 * Tests FondIADialog through a Context whose callbacks the fixture fakes: generer, lireSolde,
 * ouvrirLien and onClose. Each generation parks on a fresh QPromise, and the test resolves it with
 * answer(), so it decides when and how a generation ends. The cases cover costs and balance
 * display, prompt gating, success and each failure path, input blocking while running, the
 * second-pass fallback, and late answers after closing. One case runs the real HTTP path against
 * FakeImageService, and the last checks that the idle dialog lays nothing out again.
 */
#include "AiBackgroundTestSupport.h"
#include "aibackground/ui/FondIADialog.h"
#include "aibackground/ui/FondIALauncher.h"
#include "platform/HttpClient.h"
#include "core/Futures.h"
#include "support/DialogChecks.h"
#include "support/EditorDocument.h"
#include "support/LogCapture.h"
#include "support/RenderKit.h"
#include "support/TelemetryLog.h"
#include "support/WindowFixture.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPromise>
#include <QShortcut>

#include <gtest/gtest.h>

namespace vellumo {
namespace {

using test::elementRecord;
using test::makeTemplate;

// The result is a success with a small JPEG data URL but a reported size of w by h. A 0 by 0 size
// is used below for an image the document refuses. With secondPassFailed, it also carries the code
// E_SERVICE.
ResultatFondIA okResult(bool secondPassFailed = false, int w = 1200, int h = 1800)
{
    ResultatFondIA r;
    r.ok = true;
    r.image = test::dataUrlOf(test::filledImage(12, 18, Qt::darkCyan), "JPEG", "image/jpeg");
    r.largeur = w;
    r.hauteur = h;
    r.secondePasseEchouee = secondPassFailed;
    if (secondPassFailed)
        r.codeSecondePasse = QStringLiteral("E_SERVICE");
    return r;
}

class FondIADialogTest : public test::WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // The template starts with one photo zone, so a placed background becomes the second
        // element and elements.back().
        editor = std::make_unique<test::EditorDocument>(
            makeTemplate(Json{{"width", 1200}, {"height", 1800}}, {elementRecord("z", "photo_zone", 1)}));
    }
    void TearDown() override
    {
        // The dialog is deleted before the editor because its context points at editor->model. If
        // the dialog is already gone, the QPointer gives null and the delete does nothing.
        delete dialog.data();
        editor.reset();
        WindowFixture::TearDown();
    }

    // Opens the dialog; generations wait on `pending` until the test answers.
    void open(ContentType type = ContentType::Layout, std::optional<SoldeFondIA> solde = SoldeFondIA{true, 100, {}})
    {
        FondIADialog::Context c;
        c.document = &editor->model;
        c.contentType = type;
        c.onClose = [this] { ++closed; };
        // Every call is recorded in asked. With throwOnGenerate set, the callback throws instead
        // of returning a future. Otherwise pending is replaced by a new started promise, so only
        // the latest generation can be answered.
        c.generer = [this](const DemandeFondIA& d) -> QFuture<ResultatFondIA> {
            asked.append(d);
            if (throwOnGenerate)
                throw std::runtime_error("boom");
            pending = std::make_shared<QPromise<ResultatFondIA>>();
            pending->start();
            return pending->future();
        };
        // A null solde makes the reader throw, which stands for a broken balance reader.
        // balanceReads counts calls in both cases.
        c.lireSolde = [this, solde]() -> QFuture<SoldeFondIA> {
            ++balanceReads;
            if (!solde)
                throw std::runtime_error("reader broken");
            return readyFuture(*solde);
        };
        c.ouvrirLien = [this](const QString& url) {
            opened.append(url);
            return true;
        };
        dialog = FondIADialog::open(page, std::move(c));
        // Lets the already-finished balance future deliver to the dialog before the test inspects
        // it.
        QCoreApplication::processEvents();
    }

    // Needs a generation still pending; pending is null before the first one. The short wait and
    // processEvents let the dialog's continuation run before the test checks the outcome.
    void answer(ResultatFondIA r)
    {
        pending->addResult(std::move(r));
        pending->finish();
        QTest::qWait(1);
        QCoreApplication::processEvents();
    }

    template <typename W>
    W* find(const char* name) const
    {
        // Widgets are found by object name. The helpers below dereference the result, so a missing
        // name crashes the test instead of failing it.
        return dialog->findChild<W*>(QLatin1String(name));
    }
    QString text(const char* name) const { return find<QLabel>(name)->text(); }
    bool shown(const char* name) const { return !find<QWidget>(name)->isHidden(); }
    QPushButton* button(const char* name) const { return find<QPushButton>(name); }

    void typePrompt(const QString& text) { dialog->setPrompt(text); }

    std::unique_ptr<test::EditorDocument> editor;
    test::RenderKit render;
    QPointer<FondIADialog> dialog;
    std::shared_ptr<QPromise<ResultatFondIA>> pending;
    QList<DemandeFondIA> asked;
    QStringList opened;
    int closed = 0;
    int balanceReads = 0;
    bool throwOnGenerate = false;
};

// A balance of 28 is below the default engine's 30-credit layout cost, so the insufficient-credit
// notice shows. After switching to the 25-credit engine it hides, since 28 covers 25. The screen
// case uses the default balance of 100 and the lower screen cost.
TEST_F(FondIADialogTest, CostsFollowTheEngineAndTheContent)
{
    open(ContentType::Layout, SoldeFondIA{true, 28, {}});
    EXPECT_TRUE(button("fondia-engine-gemini")->text().contains(QStringLiteral("30 crédits · environ 40 s")));
    EXPECT_TRUE(button("fondia-engine-gpt")->text().contains(QStringLiteral("25 crédits · environ 75 s")));
    EXPECT_EQ(button("fondia-generate")->text(), QStringLiteral("Générer (30 crédits)"));
    EXPECT_TRUE(text("fondia-notice-cost").contains(QStringLiteral("coûte 30 crédits")));
    EXPECT_EQ(text("fondia-balance"), QStringLiteral("Solde : 28 crédits"));
    EXPECT_TRUE(shown("fondia-insufficient"));

    button("fondia-engine-gpt")->click();
    EXPECT_EQ(dialog->engine(), QStringLiteral("gpt"));
    EXPECT_TRUE(button("fondia-engine-gpt")->isChecked());
    EXPECT_FALSE(button("fondia-engine-gemini")->isChecked());
    EXPECT_EQ(button("fondia-generate")->text(), QStringLiteral("Générer (25 crédits)"));
    EXPECT_TRUE(text("fondia-notice-cost").contains(QStringLiteral("coûte 25 crédits")));
    EXPECT_FALSE(shown("fondia-insufficient"));
    EXPECT_TRUE(text("fondia-notice-format").contains(QStringLiteral("zones photo")));
    // The first dialog is deleted before open() builds the next one.
    delete dialog.data();

    open(ContentType::Screen);
    EXPECT_TRUE(button("fondia-engine-gemini")->text().contains(QStringLiteral("15 crédits · environ 15 s")));
    EXPECT_TRUE(text("fondia-notice-format").contains(QStringLiteral("format de cet écran")));
    EXPECT_FALSE(shown("fondia-insufficient"));
}

// A prompt of only spaces and newlines counts as blank. generate() called directly is also
// ignored, not just the button.
TEST_F(FondIADialogTest, BlankPromptKeepsGenerateDisabled)
{
    open();
    EXPECT_FALSE(button("fondia-generate")->isEnabled());
    typePrompt(QStringLiteral("   \n  "));
    EXPECT_FALSE(button("fondia-generate")->isEnabled());
    dialog->generate();
    EXPECT_TRUE(asked.isEmpty());
    typePrompt(QStringLiteral(" jungle "));
    EXPECT_TRUE(button("fondia-generate")->isEnabled());
}

TEST_F(FondIADialogTest, UnreadableBalanceShowsNoBalance)
{
    // The balance is unknown in two ways: the reader answers with its available flag false, or the
    // reader throws. Only the throwing reader is logged.
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "reader throws" : "unavailable");
        test::LogCapture logs;
        open(ContentType::Layout,
            throws ? std::nullopt : std::optional<SoldeFondIA>(SoldeFondIA{false, 0, QStringLiteral("reponse")}));
        EXPECT_FALSE(dialog->balance().has_value());
        EXPECT_FALSE(shown("fondia-balance"));
        EXPECT_FALSE(shown("fondia-insufficient"));
        EXPECT_EQ(logs.count(QStringLiteral("[fondIA] lecteur de solde en exception")), throws ? 1 : 0);
        delete dialog.data();
    }
}

// A successful run asks the default engine once, with the prompt as typed. While Running it
// disables the prompt, cancel and engine choice. On the answer it adds one undo step holding a
// locked background element, closes, and reads the balance again.
TEST_F(FondIADialogTest, SuccessPlacesTheBackgroundAsOneStepAndCloses)
{
    test::TelemetryLog telemetry;
    open();
    typePrompt(QStringLiteral("jungle"));
    const std::size_t steps = editor->steps();
    button("fondia-generate")->click();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].moteur->id, "gemini");
    EXPECT_EQ(asked[0].prompt, QStringLiteral("jungle"));
    EXPECT_EQ(dialog->state(), FondIADialog::State::Running);
    EXPECT_TRUE(shown("fondia-status"));
    // 40 seconds is the default engine's indicative duration for a layout.
    EXPECT_TRUE(text("fondia-status").contains(QStringLiteral("40 secondes")));
    EXPECT_FALSE(dialog->promptField()->isEnabled());
    EXPECT_FALSE(button("fondia-cancel")->isEnabled());
    EXPECT_FALSE(button("fondia-engine-gpt")->isEnabled());

    answer(okResult());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(editor->steps(), steps + 1);
    const Element& background = editor->doc().elements.back();
    EXPECT_TRUE(background.isBackground());
    EXPECT_TRUE(background.locked());
    EXPECT_EQ(balanceReads, 2); // at opening and after the generation
    EXPECT_TRUE(telemetry.events().contains(QStringLiteral(R"(fond_ia.done {"moteur":"gemini","content_type":"layout"})")))
        << telemetry.events().join(QLatin1Char('\n')).toStdString();
}

TEST_F(FondIADialogTest, FailuresKeepTheDialogOpenWithTheirMessage)
{
    // Each case gives the i18n key the error label must translate, the telemetry code, and whether
    // a top-up link is offered. The after-debit case shows its own key but still reports its
    // original code. A throwing generation reports E_SERVICE. A success whose image is 0 by 0
    // reports E_IMAGE.
    struct Case
    {
        const char* name;
        ResultatFondIA result;
        bool throws;
        const char* key;
        const char* code;
        std::optional<QString> link;
    };
    ResultatFondIA credits = ResultatFondIA::echec(QStringLiteral("E_CREDITS"));
    credits.lienRecharge = QStringLiteral("https://shop.example/top-up");
    ResultatFondIA afterDebit = ResultatFondIA::echec(QStringLiteral("E_RESEAU"));
    afterDebit.apresDebit = true;
    ResultatFondIA noSize = okResult(false, 0, 0);
    const std::vector<Case> cases = {
        {"credits with a link", credits, false, "fondIA.erreur.E_CREDITS", "E_CREDITS", credits.lienRecharge},
        {"credits without a link", ResultatFondIA::echec(QStringLiteral("E_CREDITS")), false, "fondIA.erreur.E_CREDITS",
            "E_CREDITS", std::nullopt},
        {"refused", ResultatFondIA::echec(QStringLiteral("E_REFUS")), false, "fondIA.erreur.E_REFUS", "E_REFUS",
            std::nullopt},
        {"key refused", ResultatFondIA::echec(QStringLiteral("E_CLE")), false, "fondIA.erreur.E_CLE", "E_CLE",
            std::nullopt},
        {"after debit", afterDebit, false, "fondIA.erreur.apresDebit", "E_RESEAU", std::nullopt},
        {"generation throws", {}, true, "fondIA.erreur.E_SERVICE", "E_SERVICE", std::nullopt},
        {"image the document refuses", noSize, false, "fondIA.erreur.E_IMAGE", "E_IMAGE", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TelemetryLog telemetry;
        open();
        typePrompt(QStringLiteral("jungle"));
        // This is set after open() because the generer callback reads the member each time it is
        // called.
        throwOnGenerate = c.throws;
        const std::size_t steps = editor->steps();
        dialog->generate();
        // A throwing generation leaves no promise to answer; the failure has to show straight from
        // generate().
        if (!c.throws)
            answer(c.result);
        EXPECT_EQ(closed, 0);
        EXPECT_EQ(dialog->state(), FondIADialog::State::Failed);
        EXPECT_EQ(dialog->errorKey(), QString::fromLatin1(c.key));
        EXPECT_TRUE(shown("fondia-error-box"));
        EXPECT_EQ(text("fondia-error"), I18n::t(QString::fromLatin1(c.key)));
        EXPECT_NE(text("fondia-error"), QString::fromLatin1(c.key));
        EXPECT_EQ(shown("fondia-recharge"), c.link.has_value());
        EXPECT_EQ(editor->steps(), steps);
        EXPECT_TRUE(button("fondia-generate")->isEnabled());
        // After a failure the dialog stays open with generate enabled and focus back on the
        // prompt, so the user can retry at once.
        EXPECT_TRUE(dialog->promptField()->hasFocus());
        EXPECT_EQ(telemetry.events(),
            QStringList{QStringLiteral(R"(error.handled {"op":"fond_ia","code":")") + QString::fromLatin1(c.code) +
                QStringLiteral("\"}")});
        if (c.link) {
            // Only results that carry lienRecharge show the top-up button, and clicking it passes
            // that link to ouvrirLien.
            button("fondia-recharge")->click();
            EXPECT_EQ(opened, QStringList{*c.link});
            opened.clear();
        }
        throwOnGenerate = false;
        delete dialog.data();
    }
}

TEST_F(FondIADialogTest, ReplacedDocumentGetsNothing)
{
    test::TelemetryLog telemetry;
    test::LogCapture logs;
    open();
    typePrompt(QStringLiteral("jungle"));
    dialog->generate();
    // Replacing the template during a generation makes the dialog discard the result. The new
    // template has no elements, so an empty list shows nothing was placed.
    editor->model.replaceTemplate(makeTemplate(Json{{"width", 800}, {"height", 600}}, {}));
    answer(okResult());
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(dialog->errorKey(), QStringLiteral("fondIA.erreur.documentChange"));
    EXPECT_TRUE(editor->doc().elements.empty());
    EXPECT_EQ(logs.count(QStringLiteral("[fondIA] le document a changé pendant la génération — fond non posé")), 1);
    EXPECT_TRUE(telemetry.events().contains(QStringLiteral(R"(error.handled {"op":"fond_ia","code":"E_DOCUMENT"})")));
}

TEST_F(FondIADialogTest, NothingClosesAndNoShortcutActsWhileBusy)
{
    int shortcuts = 0;
    // An application-wide Ctrl+Z shortcut on the main window counts activations, to show that the
    // dialog swallows it while busy.
    auto* undo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), window.get());
    undo->setContext(Qt::ApplicationShortcut);
    QObject::connect(undo, &QShortcut::activated, [&shortcuts] { ++shortcuts; });
    open();
    typePrompt(QStringLiteral("jungle"));
    dialog->generate();

    QTest::keyClick(dialog->promptField(), Qt::Key_Escape);
    // focusWidget() can be null, in which case the key goes to the dialog itself.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog.data(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(pageField, Qt::Key_Z, Qt::ControlModifier);
    QTest::mouseClick(dialog.data(), Qt::LeftButton, {}, QPoint(5, 5)); // the backdrop
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(shortcuts, 0);

    // Once the generation has failed, typing reaches the prompt again and Escape closes the
    // dialog.
    answer(ResultatFondIA::echec(QStringLiteral("E_SERVICE")));
    // Keys flow again once the generation is over.
    QTest::keyClicks(dialog->promptField(), QStringLiteral(" x"));
    EXPECT_TRUE(dialog->promptField()->toPlainText().contains(QStringLiteral(" x")));
    QTest::keyClick(dialog->promptField(), Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
}

TEST_F(FondIADialogTest, FailedSecondPassKeepsTheBackgroundAndOffersOnlyClose)
{
    test::TelemetryLog telemetry;
    test::LogCapture logs;
    open();
    typePrompt(QStringLiteral("jungle"));
    dialog->generate();
    // The second pass failed but the first was usable, so the background is placed (two elements)
    // and the dialog stays in Fallback with only Close. Log and telemetry report the code with
    // _PASSE2 appended.
    answer(okResult(true));
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(dialog->state(), FondIADialog::State::Fallback);
    EXPECT_EQ(editor->doc().elements.size(), 2u);
    EXPECT_TRUE(shown("fondia-fallback"));
    EXPECT_TRUE(shown("fondia-close"));
    EXPECT_FALSE(shown("fondia-generate"));
    EXPECT_FALSE(shown("fondia-cancel"));
    EXPECT_EQ(logs.count(QStringLiteral("[fondIA] fond posé en repli : E_SERVICE_PASSE2")), 1);
    EXPECT_TRUE(telemetry.events().contains(QStringLiteral(R"(error.handled {"op":"fond_ia","code":"E_SERVICE_PASSE2"})")));
    button("fondia-close")->click();
    EXPECT_EQ(closed, 1);
}

TEST_F(FondIADialogTest, LateAnswerAfterClosingIsDropped)
{
    open();
    typePrompt(QStringLiteral("jungle"));
    dialog->generate();
    // Deleting the dialog while its generation is pending must leave the later answer unused: the
    // document keeps only its zone, and onClose is not called.
    delete dialog.data();
    answer(okResult());
    EXPECT_TRUE(editor->doc().elements.size() == 1u);
    EXPECT_EQ(closed, 0);
}

TEST_F(FondIADialogTest, GeneratesThroughTheServiceIntoOneUndoStep)
{
    // The test certificate must be trusted before the HttpClient connects to the fake HTTPS
    // server.
    test::FakeImageService::trustTestCertificate();
    test::FakeImageService server;
    const QByteArray png = test::encoded(test::filledImage(60, 90, QColor(30, 120, 60))).toBase64();
    // The image reply nests the base64 PNG under result.result.base64. Content type stays at its
    // JSON default.
    server.answer(QStringLiteral("/api/v1/image"), {200, R"({"status":"completed","result":{"result":{"base64":")" + png + R"("}}})"});
    server.answer(QStringLiteral("/api/v1/credits/balance"), {200, R"j({"total_credits":75})j"});
    // The API key comes from the environment and is unset once the dialog has closed, the point at
    // which the generation ended.
    qputenv("VELLUMO_CLOUD_API_KEY", "sk-dialog-key");
    HttpClient http(test::cloudCapabilities(server.baseUrl()));
    FondIAServices services;
    services.document = [this] { return &editor->model; };
    services.contentType = [] { return ContentType::Layout; };
    services.http = &http;
    services.cloudBase = server.baseUrl();
    services.render = [this](const Template& layout, const RenderOptions& options) {
        return render.renderer.renderToCanvas(layout, options);
    };
    test::LogCapture logs;
    dialog = FondIADialog::open(page, fondIAContext(services, [this] { ++closed; }));
    dialog->setPrompt(QStringLiteral("forêt enchantée"));
    const std::size_t steps = editor->steps();
    dialog->generate();
    ASSERT_TRUE(QTest::qWaitFor([this] { return closed == 1; }, 20000));
    qunsetenv("VELLUMO_CLOUD_API_KEY");
    EXPECT_EQ(editor->steps(), steps + 1);
    EXPECT_TRUE(editor->doc().elements.back().isBackground());
    const auto sent = server.requests(QStringLiteral("/api/v1/image"));
    // A layout with the default engine makes two passes, so the image endpoint is called twice.
    // The key must reach the Authorization header but never the log.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].header("Authorization"), "Bearer sk-dialog-key");
    EXPECT_TRUE(sent[0].body.contains("for\u00eat enchant\u00e9e") || sent[0].body.contains("forêt enchantée"));
    for (const QString& line : logs.messages())
        EXPECT_FALSE(line.contains(QLatin1String("sk-dialog-key")));
}

// Open and left alone in a small window, the dialog lays nothing out again.
TEST_F(FondIADialogTest, IsQuietWhileNothingChanges)
{
    // A small window, 900 by 320.
    window->resize(900, 320);
    open();
    test::RelayoutWatch watch;
    watch.watch(QStringLiteral("ai background"), dialog);
    EXPECT_EQ(watch.idleFor().value(QStringLiteral("ai background")), 0);
}

} // namespace
} // namespace vellumo
