/*
 * Tests a ConfirmModal and a PromptModal opened over the fixture's page. They cover which buttons
 * show for which properties, which keys each dialog reacts to, the order of the message
 * paragraphs, the busy state, how the prompt trims and refuses text, and relabelling when the
 * language changes. Every callback records into a Calls struct captured by reference, so the
 * struct must outlive the dialog. Expected texts are the French and German translations of the
 * keys used.
 */
#include "support/Translations.h"
#include "support/WindowFixture.h"

#include "kit/ConfirmModal.h"
#include "kit/OverlayHost.h"
#include "kit/PromptModal.h"

#include <QLabel>

using namespace vellumo;
using vellumo::test::WindowFixture;

namespace {

// Counts each callback; confirmed keeps every text the prompt handed over, in order.
struct Calls
{
    int confirm = 0;
    int cancel = 0;
    int secondary = 0;
    QStringList confirmed;
};

// Three paragraphs: a translated one with a dossier parameter, a plain one, and another translated
// one. No secondary label or handler is set, so each case adds its own.
ConfirmModalProps confirmProps(Calls& calls)
{
    ConfirmModalProps p;
    p.title = Tr("reglages.fichiers.dossierChangerTitre");
    p.message = {Tr("reglages.fichiers.dossierChangerCible", {{QStringLiteral("dossier"), QStringLiteral("D:/Projets")}}),
        Tr::plain(QStringLiteral("deuxième")), Tr("reglages.fichiers.dossierChangerConservation")};
    p.confirmLabel = Tr("reglages.fichiers.dossierChangerConfirmer");
    p.cancelLabel = Tr("reglages.fichiers.dossierChangerAnnuler");
    p.onConfirm = [&calls] { ++calls.confirm; };
    p.onCancel = [&calls] { ++calls.cancel; };
    return p;
}

// Only visible buttons count, by object name in the order findChildren returns them, so a button
// that exists but is hidden is left out.
QStringList names(const QList<QPushButton*>& buttons)
{
    QStringList out;
    for (QPushButton* b : buttons)
        if (!b->isHidden())
            out << b->objectName();
    return out;
}

// A blank value tests refusal; the cancel label reuses a translated key, so the prompt also takes
// part in the language switch.
PromptModalProps promptProps(Calls& calls, const QString& value)
{
    PromptModalProps p;
    p.title = Tr::plain(QStringLiteral("Renommer"));
    p.label = Tr::plain(QStringLiteral("Nom"));
    p.defaultValue = value;
    p.confirmLabel = Tr::plain(QStringLiteral("OK"));
    p.cancelLabel = Tr("reglages.fichiers.dossierChangerAnnuler");
    p.onConfirm = [&calls](const QString& text) { calls.confirmed << text; };
    p.onCancel = [&calls] { ++calls.cancel; };
    return p;
}

} // namespace

using DialogsTest = WindowFixture;

// The secondary button shows only when both its label and its handler are set, as rows three and
// four show; sansAnnulation drops the cancel button. After every shown button is clicked, confirm
// has run once, cancel once unless sansAnnulation, and secondary only when shown.
TEST_F(DialogsTest, ConfirmShowsTheButtonsItsPropertiesAskFor)
{
    const struct { bool secondaryLabel; bool onSecondary; bool sansAnnulation; QStringList expected; } cases[] = {
        {false, false, false, {"confirm-modal-cancel", "confirm-modal-confirm"}},
        {true, true, false, {"confirm-modal-cancel", "confirm-modal-secondary", "confirm-modal-confirm"}},
        {true, false, false, {"confirm-modal-cancel", "confirm-modal-confirm"}},
        {false, true, false, {"confirm-modal-cancel", "confirm-modal-confirm"}},
        {false, false, true, {"confirm-modal-confirm"}},
        {true, true, true, {"confirm-modal-secondary", "confirm-modal-confirm"}},
    };
    for (const auto& c : cases) {
        Calls calls;
        ConfirmModalProps p = confirmProps(calls);
        if (c.secondaryLabel)
            p.secondaryLabel = Tr::plain(QStringLiteral("Ouvrir l'existant"));
        if (c.onSecondary)
            p.onSecondary = [&calls] { ++calls.secondary; };
        p.sansAnnulation = c.sansAnnulation;
        ConfirmModal* modal = ConfirmModal::open(page, std::move(p));
        EXPECT_EQ(names(modal->box()->findChildren<QPushButton*>()), c.expected);
        for (QPushButton* b : modal->shownButtons())
            b->click();
        EXPECT_EQ(calls.confirm, 1);
        EXPECT_EQ(calls.cancel, c.sansAnnulation ? 0 : 1);
        EXPECT_EQ(calls.secondary, c.secondaryLabel && c.onSecondary ? 1 : 0);
        // Deleted here so each case opens its modal without the previous one still on the page.
        delete modal;
    }
}

// The confirm dialog sits on the Z_CONFIRM_DIALOG layer, and focus lands inside it but on no
// button. Escape, Return and Enter sent to the window then neither confirm, cancel nor hide it.
TEST_F(DialogsTest, ConfirmHasNoKeyboardHandlingOfItsOwn)
{
    Calls calls;
    ConfirmModal* modal = ConfirmModal::open(page, confirmProps(calls));
    settle();
    EXPECT_EQ(OverlayHost::of(page)->layerOf(modal->box()), layers::Z_CONFIRM_DIALOG);
    // No button takes the focus on opening, yet the focus left the page.
    QWidget* focus = QApplication::focusWidget();
    EXPECT_FALSE(qobject_cast<QPushButton*>(focus));
    EXPECT_TRUE(OverlayHost::isInside(focus, modal));
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(window->windowHandle(), key);
    EXPECT_EQ(calls.confirm, 0);
    EXPECT_EQ(calls.cancel, 0);
    EXPECT_FALSE(modal->isHidden());
}

// Only the first two paragraphs are compared; the third is only counted. The title and the warning
// icon are checked as well.
TEST_F(DialogsTest, ConfirmShowsItsParagraphsInOrder)
{
    Calls calls;
    ConfirmModal* modal = ConfirmModal::open(page, confirmProps(calls));
    QStringList texts;
    for (QLabel* l : modal->findChildren<QLabel*>(QStringLiteral("confirm-modal-message")))
        texts << l->text();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0], QStringLiteral("Nouveau dossier : D:/Projets"));
    EXPECT_EQ(texts[1], QStringLiteral("deuxième"));
    EXPECT_EQ(modal->findChild<QLabel*>(QStringLiteral("confirm-modal-title"))->text(),
        QStringLiteral("Changer le dossier des projets"));
    EXPECT_EQ(modal->findChild<QLabel*>(QStringLiteral("confirm-modal-icon"))->text(), QStringLiteral("⚠️"));
}

// An empty busy text still counts as busy: every shown button is disabled, the confirm label is
// empty, the box carries busy=true, and a backdrop click at (20, 20) does not cancel. After
// setEnCours(std::nullopt) the confirm label comes back.
TEST_F(DialogsTest, BusyConfirmIsInertEvenWithAnEmptyText)
{
    Calls calls;
    ConfirmModalProps p = confirmProps(calls);
    p.enCours = Tr::plain(QString());
    ConfirmModal* modal = ConfirmModal::open(page, std::move(p));
    settle();
    for (QPushButton* b : modal->shownButtons())
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(modal->confirmButton()->text().isEmpty());
    EXPECT_TRUE(modal->box()->property("busy").toBool());
    clickAt({20, 20});
    EXPECT_EQ(calls.cancel, 0);

    modal->setEnCours(std::nullopt);
    EXPECT_EQ(modal->confirmButton()->text(), QStringLiteral("Utiliser ce dossier"));
    // A click inside the box is not a click on the backdrop; outside it cancels.
    clickAt(modal->box()->geometry().topLeft() + QPoint(5, 5));
    EXPECT_EQ(calls.cancel, 0);
    clickAt({20, 20});
    EXPECT_EQ(calls.cancel, 1);
}

// On opening, the field has the focus with its default value selected; the typed text has spaces
// at both ends, and Return hands it over with them trimmed.
TEST_F(DialogsTest, PromptStartsSelectedAndHandsOverTrimmedText)
{
    Calls calls;
    PromptModal* prompt = PromptModal::open(page, promptProps(calls, QStringLiteral("Mariage")));
    settle();
    EXPECT_EQ(QApplication::focusWidget(), prompt->field());
    EXPECT_EQ(prompt->field()->selectedText(), QStringLiteral("Mariage"));
    EXPECT_EQ(OverlayHost::of(page)->layerOf(prompt->field()), layers::Z_MODAL);

    QTest::keyClicks(prompt->field(), QStringLiteral("  Gala 2025  "));
    QTest::keyClick(prompt->field(), Qt::Key_Return);
    EXPECT_EQ(calls.confirmed, QStringList{QStringLiteral("Gala 2025")});
}

// With a blank default, confirm starts disabled and neither Enter nor a click hands anything over;
// typing a letter enables it. Escape then cancels from the field and again from the cancel button,
// and a click on the backdrop at (10, 590) cancels a third time; the prompt is still there for
// each of these.
TEST_F(DialogsTest, PromptRefusesBlankTextAndEscapeCancels)
{
    Calls calls;
    PromptModal* prompt = PromptModal::open(page, promptProps(calls, QStringLiteral("   ")));
    settle();
    EXPECT_FALSE(prompt->confirmButton()->isEnabled());
    QTest::keyClick(prompt->field(), Qt::Key_Enter);
    prompt->confirmButton()->click();
    EXPECT_TRUE(calls.confirmed.isEmpty());

    QTest::keyClick(prompt->field(), Qt::Key_A);
    EXPECT_TRUE(prompt->confirmButton()->isEnabled());

    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(calls.cancel, 1);
    // Escape also cancels from a button of the box.
    prompt->cancelButton()->setFocus();
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(calls.cancel, 2);
    clickAt({10, 590});
    EXPECT_EQ(calls.cancel, 3);
}

// Switching to German relabels both open dialogs: the title, the confirm label, the first
// paragraph with its parameter kept, the box's accessible name and the prompt's cancel button.
TEST_F(DialogsTest, LanguageSwitchRelabelsOpenDialogs)
{
    Calls calls;
    ConfirmModal* modal = ConfirmModal::open(page, confirmProps(calls));
    PromptModal* prompt = PromptModal::open(page, promptProps(calls, QStringLiteral("x")));
    test::translations().changeLanguage(QStringLiteral("de"));
    EXPECT_EQ(modal->findChild<QLabel*>(QStringLiteral("confirm-modal-title"))->text(), QStringLiteral("Projektordner ändern"));
    EXPECT_EQ(modal->confirmButton()->text(), QStringLiteral("Diesen Ordner verwenden"));
    EXPECT_EQ(modal->findChildren<QLabel*>(QStringLiteral("confirm-modal-message")).first()->text(),
        QStringLiteral("Neuer Ordner: D:/Projets"));
    EXPECT_EQ(modal->box()->accessibleName(), QStringLiteral("Projektordner ändern"));
    EXPECT_EQ(prompt->cancelButton()->text(), QStringLiteral("Abbrechen"));
}
