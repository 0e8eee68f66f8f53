// The open project's dialogs and toast drawn with the frame's modals: what
// each button answers, every text in six languages, and pictures of them in
// both themes, French and English (build folder,
// tests/projects/open/screenshots/).

#include "support/Translations.h"
#include "support/WindowFixture.h"

#include "kit/ConfirmModal.h"
#include "kit/I18n.h"
#include "kit/PromptModal.h"
#include "kit/Theme.h"
#include "kit/Toast.h"
#include "kit/ToastHost.h"
#include "projects/open/ModalOpenProjectUi.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>

using namespace vellumo;
using vellumo::test::WindowFixture;

namespace {

template <class T>
bool settled(const QFuture<T>& f)
{
    // Processes events for up to 2 seconds so the modal's click can deliver its answer, and
    // returns false if the future is still unfinished.
    return QTest::qWaitFor([&] { return f.isFinished(); }, 2000);
}

// Every text the open project shows.
const char* const KEYS[] = {"dialogs.unsavedChanges", "dialogs.unsavedChangesMessage", "dialogs.discardChanges",
    "dialogs.cancelDiscard", "savePrompt.title", "savePrompt.label", "savePrompt.confirm", "savePrompt.cancel",
    "savePrompt.echec", "savePrompt.echecDisquePlein", "savePrompt.echecLectureSeule", "savePrompt.echecAccesRefuse",
    "autoSave.echecDisquePlein", "autoSave.echecLectureSeule", "autoSave.echecAccesRefuse", "duplicatePrompt.title", "duplicatePrompt.label", "duplicatePrompt.defaultName",
    "duplicatePrompt.confirm", "duplicatePrompt.cancel", "import.formatTropRecent", "import.invalid",
    "import.collisionTitle", "import.collisionMessage", "import.asCopy", "import.openExisting", "import.success",
    "import.close", "autoSave.echec", "export.success", "export.echec", "export.echecDisquePlein",
    "export.echecLectureSeule", "export.echecAccesRefuse", "newProject.defaultName"};

} // namespace

class ModalOpenProjectUiTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // Built before ui and reset after it in TearDown, the toast host exists for the UI's whole
        // life.
        toasts = std::make_unique<ToastHost>(window.get());
        ui = std::make_unique<ModalOpenProjectUi>(page);
    }
    void TearDown() override
    {
        ui.reset();
        toasts.reset();
        WindowFixture::TearDown();
        // Resetting to the dark theme keeps a screenshot run's light theme from carrying into
        // later tests.
        Theme::setTheme(QString::fromLatin1(Theme::DARK));
    }

    std::unique_ptr<ToastHost> toasts;
    std::unique_ptr<ModalOpenProjectUi> ui;
};

TEST_F(ModalOpenProjectUiTest, EveryTextExistsInEveryLanguage)
{
    // Every key is checked in every language, and each gap is reported with its language code and
    // key.
    for (const auto& l : I18n::LANGUAGES)
        for (const char* key : KEYS)
            EXPECT_TRUE(test::translations().rawText(QString::fromLatin1(l.code), QString::fromLatin1(key)))
                << l.code << " " << key;
    // The expected texts are French, so French is the language in force here; the name parameter
    // fills the placeholder of the second text.
    EXPECT_EQ(I18n::t("newProject.defaultName"), "Nouveau projet");
    EXPECT_EQ(I18n::t("duplicatePrompt.defaultName", {{QStringLiteral("name"), QStringLiteral("Gala")}}), "Copie de Gala");
}

TEST_F(ModalOpenProjectUiTest, TheUnsavedQuestionAnswersItsButtons)
{
    QFuture<bool> discard = ui->confirmerAbandon();
    ASSERT_TRUE(ui->confirmation());
    EXPECT_TRUE(ui->confirmation()->confirmButton()->text().startsWith("Continuer sans sauvegarder"));
    ui->confirmation()->confirmButton()->click();
    ASSERT_TRUE(settled(discard));
    EXPECT_TRUE(discard.result());
    // Lets the first modal finish closing before a second question is asked.
    settle();

    QFuture<bool> keep = ui->confirmerAbandon();
    ui->confirmation()->cancelButton()->click();
    ASSERT_TRUE(settled(keep));
    EXPECT_FALSE(keep.result());
}

TEST_F(ModalOpenProjectUiTest, TheCollisionOffersCopyOpenOrCancel)
{
    using C = OpenProjectUi::ChoixCollision;
    // Each case pairs a way to reach one button of the collision modal with the choice its click
    // must give: confirm imports a copy, the secondary button opens the existing project, cancel
    // cancels.
    const std::vector<std::pair<std::function<QPushButton*(ConfirmModal*)>, C>> cases = {
        {[](ConfirmModal* m) { return m->confirmButton(); }, C::ImporterCommeCopie},
        {[](ConfirmModal* m) { return m->secondaryButton(); }, C::OuvrirExistant},
        {[](ConfirmModal* m) { return m->cancelButton(); }, C::Annuler},
    };
    for (const auto& [button, expected] : cases) {
        QFuture<C> choice = ui->demanderCollision();
        ASSERT_TRUE(ui->confirmation());
        button(ui->confirmation())->click();
        ASSERT_TRUE(settled(choice));
        EXPECT_EQ(choice.result(), expected);
        settle();
    }
}

TEST_F(ModalOpenProjectUiTest, EveryButtonShowsItsWholeLabelInEveryLanguage)
{
    for (const auto& l : I18n::LANGUAGES) {
        test::translations().changeLanguage(QString::fromLatin1(l.code));
        // Both confirmation dialogs are opened in each language; a button narrower than its size
        // hint would cut its label.
        for (const auto& open : std::vector<std::function<void()>>{
                 [&] { ui->confirmerAbandon(); }, [&] { ui->demanderCollision(); }}) {
            open();
            settle();
            for (QPushButton* b : ui->confirmation()->shownButtons())
                EXPECT_GE(b->width(), b->sizeHint().width()) << l.code << " " << b->text().toStdString();
            // Cancelling closes each dialog so the next one opens on its own.
            ui->confirmation()->cancelButton()->click();
            settle();
        }
    }
}

TEST_F(ModalOpenProjectUiTest, NamePromptsAnswerTheTrimmedNameOrNothing)
{
    QFuture<std::optional<QString>> named = ui->demanderNomSauvegarde(QStringLiteral("Nouveau projet"));
    ASSERT_TRUE(ui->prompt());
    EXPECT_EQ(ui->prompt()->field()->text(), "Nouveau projet");
    // Surrounding spaces are typed so the test shows the answer is trimmed: "  Mariage  " comes
    // back as "Mariage".
    ui->prompt()->field()->setText(QStringLiteral("  Mariage  "));
    ui->prompt()->confirmButton()->click();
    ASSERT_TRUE(settled(named));
    EXPECT_EQ(named.result(), QStringLiteral("Mariage"));
    settle();

    QFuture<std::optional<QString>> cancelled = ui->demanderNomCopie(QStringLiteral("Copie de Mariage"));
    ui->prompt()->cancelButton()->click();
    ASSERT_TRUE(settled(cancelled));
    EXPECT_EQ(cancelled.result(), std::nullopt);

    // A prompt left open when the interface goes answers "cancelled".
    QFuture<std::optional<QString>> abandoned = ui->demanderNomCopie(QStringLiteral("x"));
    // Destroying the UI with the prompt still open must finish the future with nullopt rather than
    // leave it pending.
    ui.reset();
    ASSERT_TRUE(settled(abandoned));
    EXPECT_EQ(abandoned.result(), std::nullopt);
}

TEST_F(ModalOpenProjectUiTest, OneToastShowsTheLatestMessage)
{
    ui->afficherToast(QStringLiteral("autoSave.echec"));
    Toast* toast = ui->toast();
    ASSERT_TRUE(toast);
    EXPECT_TRUE(toast->messageText().startsWith("L'enregistrement automatique a échoué"));
    ui->afficherToast(QStringLiteral("export.success"), {{QStringLiteral("path"), QStringLiteral("/media/clef/a.vlmo")}});
    // A second message reuses the same Toast widget and replaces its text instead of adding
    // another toast.
    EXPECT_EQ(ui->toast(), toast);
    EXPECT_EQ(toast->messageText(), "Copie exportée : /media/clef/a.vlmo");
    // Closing by its button clears ui->toast() once pending events have run.
    toast->closeButton()->click();
    settle();
    EXPECT_FALSE(ui->toast());
}

TEST_F(ModalOpenProjectUiTest, AToastIsWithdrawnOnlyWhileItShowsThatText)
{
    ui->afficherToast(QStringLiteral("savePrompt.echec"));
    ui->afficherToast(QStringLiteral("export.success"), {{QStringLiteral("path"), QStringLiteral("/tmp/a.vlmo")}});
    // The failure was replaced: withdrawing it leaves the newer message.
    ui->retirerToast(QStringLiteral("savePrompt.echec"));
    ASSERT_TRUE(ui->toast());
    ui->retirerToast(QStringLiteral("export.success"));
    settle();
    EXPECT_FALSE(ui->toast());
}

class OpenProjectScreenshot : public ModalOpenProjectUiTest,
                              public ::testing::WithParamInterface<std::pair<const char*, const char*>>
{
};

TEST_P(OpenProjectScreenshot, DialogsAndTheFailureToast)
{
    const QString theme = QString::fromLatin1(GetParam().first);
    const QString language = QString::fromLatin1(GetParam().second);
    Theme::setTheme(theme);
    test::translations().changeLanguage(language);
    // A sample title label gives the screenshots some page content behind the dialogs.
    auto* title = new QLabel(QStringLiteral("Mariage Julie & Tom"), page);
    title->setGeometry(24, 80, 300, 30);
    title->show();
    const QString dir = QStringLiteral(VELLUMO_TEST_OUTPUT_DIR "/screenshots");
    QDir().mkpath(dir);
    // Each picture is named by scene, theme and language, for example
    // import-collision-dark-fr.png, and is grabbed after pending events run.
    const auto shoot = [&](const QString& name) {
        settle();
        window->grab().toImage().save(dir + QStringLiteral("/%1-%2-%3.png").arg(name, theme, language));
    };

    ui->afficherToast(QStringLiteral("autoSave.echec"));
    // The question opens over the failure toast, so that picture shows both at once.
    QFuture<bool> question = ui->confirmerAbandon();
    shoot(QStringLiteral("unsaved-over-autosave-failure"));
    ui->confirmation()->cancelButton()->click();
    settle();

    ui->demanderCollision();
    shoot(QStringLiteral("import-collision"));
    ui->confirmation()->cancelButton()->click();
    settle();

    ui->afficherToast(QStringLiteral("autoSave.echecDisquePlein"));
    shoot(QStringLiteral("autosave-disk-full"));
    // The refused-save toast replaces the disk-full one, and each is captured in turn.
    ui->afficherToast(QStringLiteral("savePrompt.echecAccesRefuse"));
    shoot(QStringLiteral("save-refused"));

    ui->demanderNomCopie(I18n::t("duplicatePrompt.defaultName", {{QStringLiteral("name"), QStringLiteral("Mariage Julie")}}));
    ui->afficherToast(QStringLiteral("savePrompt.echec"));
    shoot(QStringLiteral("duplicate-prompt"));
    ASSERT_TRUE(ui->prompt());
    // The prompt's box must fit within the window width even with the default copy name filled in.
    EXPECT_LE(ui->prompt()->box()->width(), window->width());
}

INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, OpenProjectScreenshot,
    ::testing::Values(std::pair{"dark", "fr"}, std::pair{"light", "fr"}, std::pair{"dark", "en"}, std::pair{"light", "en"}),
    [](const auto& info) { return std::string(info.param.first) + "_" + info.param.second; });
