// Renders a confirmation over a toast in each theme, checks the colours that
// the generated style sheet must give, and keeps the pictures for a look
// (build folder, tests/kit/screenshots/).

#include "support/WindowFixture.h"

#include "kit/ConfirmModal.h"
#include "kit/InfoTooltip.h"
#include "kit/PromptModal.h"
#include "kit/Theme.h"
#include "kit/Toast.h"
#include "kit/ToastHost.h"

#include <QDir>
#include <QLabel>

using namespace vellumo;
using vellumo::test::WindowFixture;

namespace {

// Sum of absolute RGB channel differences, alpha ignored; for example, (10,20,30) against
// (13,18,30) gives 5. The tolerances below are in these units.
int distance(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

} // namespace

class Screenshot : public WindowFixture, public ::testing::WithParamInterface<const char*>
{
protected:
    // The theme is global; dark is restored after the base teardown, so a light run does not leak
    // into later tests.
    void TearDown() override
    {
        WindowFixture::TearDown();
        Theme::setTheme(QString::fromLatin1(Theme::DARK));
    }
};

TEST_P(Screenshot, ConfirmOverAToast)
{
    const QString theme = QString::fromLatin1(GetParam());
    Theme::setTheme(theme);
    auto* title = new QLabel(QStringLiteral("Mes projets"), page);
    title->setGeometry(24, 80, 300, 30);
    title->show();
    auto* help = new InfoTooltip(Tr::plain(QStringLiteral("Aide")), Tr::plain(QStringLiteral("Aide")), page);
    help->move(330, 86);
    help->show();
    new ToastHost(window.get());
    ToastProps toast;
    toast.message = Tr("renderFonts.substituted", {{QStringLiteral("family"), QStringLiteral("Pacifico")}});
    toast.closeLabel = Tr("renderFonts.close");
    toast.duration = 0;
    new Toast(page, std::move(toast));

    ConfirmModalProps p;
    p.icon = QStringLiteral("📁");
    p.title = Tr("reglages.fichiers.dossierChangerTitre");
    // Three translated paragraphs, with arguments passed by name.
    p.message = {Tr("reglages.fichiers.dossierChangerCible", {{QStringLiteral("dossier"), QStringLiteral("D:\\Événements\\2025")}}),
        Tr("reglages.fichiers.dossierChangerAdoption", {{QStringLiteral("count"), 3}}),
        Tr("reglages.fichiers.dossierChangerConservation")};
    p.confirmLabel = Tr("reglages.fichiers.dossierChangerConfirmer");
    p.cancelLabel = Tr("reglages.fichiers.dossierChangerAnnuler");
    ConfirmModal* modal = ConfirmModal::open(page, std::move(p));
    settle();

    // The grab includes the overlays. The saved file, one per theme, is for looking at; nothing
    // compares it.
    const QImage shot = window->grab().toImage();
    const QString dir = QStringLiteral(VELLUMO_TEST_OUTPUT_DIR "/screenshots");
    QDir().mkpath(dir);
    shot.save(dir + QStringLiteral("/confirm-over-toast-%1.png").arg(theme));

    const QRect box = modal->box()->geometry();
    EXPECT_LE(box.width(), 400);
    const QColor card = Theme::color(QStringLiteral("--bg-card"));
    // A point 6 px inside the box's left edge, at mid-height, should be the card colour within a
    // distance of 6.
    EXPECT_LT(distance(shot.pixelColor(box.left() + 6, box.center().y()), card), 6) << theme.toStdString();
    // The page shows through the backdrop at half its brightness.
    const QColor under = Theme::color(QStringLiteral("--bg-primary"));
    // Each channel is halved with integer division; for example, (31,40,50) becomes (15,20,25).
    // The pixel 5 px in from the bottom-left corner must match it within 8.
    const QColor dimmed(under.red() / 2, under.green() / 2, under.blue() / 2);
    EXPECT_LT(distance(shot.pixelColor(5, window->height() - 5), dimmed), 8) << theme.toStdString();
    // The accent button carries the accent colour.
    QPushButton* confirm = modal->confirmButton();
    // 4 px in from the button's left edge at mid-height, on its fill rather than its label.
    const QPoint inButton = confirm->mapTo(window.get(), QPoint(4, confirm->height() / 2));
    EXPECT_LT(distance(shot.pixelColor(inButton), Theme::color(QStringLiteral("--accent-primary"))), 12) << theme.toStdString();
}

// The instantiation applies to every TEST_P of the fixture, including the one defined after it, so
// both tests run in both themes.
INSTANTIATE_TEST_SUITE_P(Themes, Screenshot, ::testing::Values("dark", "light"));

TEST_P(Screenshot, PromptAndAnOpenHelpBubble)
{
    const QString theme = QString::fromLatin1(GetParam());
    Theme::setTheme(theme);
    auto* help = new InfoTooltip(Tr("reglages.apparence.themeAide"), Tr::plain(QStringLiteral("Aide")), page);
    help->move(860, 90);
    help->show();
    settle();
    help->button()->click();
    ASSERT_TRUE(help->isBubbleShown());
    QWidget* bubble = help->bubble();
    const QRect button(help->button()->mapTo(window.get(), QPoint(0, 0)), help->button()->size());
    // Under the button, inside the window although the button is near its edge.
    EXPECT_EQ(bubble->geometry().top(), button.bottom() + 1 + InfoTooltip::GAP - 6);
    // The button sits at x 860, near the right edge, yet the bubble's right edge must stay within
    // the window.
    EXPECT_LE(bubble->geometry().right(), window->width() - 1);
    EXPECT_EQ(bubble->width(), InfoTooltip::BUBBLE_WIDTH);

    PromptModalProps p;
    p.title = Tr::plain(QStringLiteral("Renommer le dossier"));
    p.label = Tr::plain(QStringLiteral("Nouveau nom"));
    p.defaultValue = QStringLiteral("Mariages 2025");
    p.confirmLabel = Tr::plain(QStringLiteral("Renommer"));
    p.cancelLabel = Tr("reglages.fichiers.dossierChangerAnnuler");
    PromptModal::open(page, std::move(p));
    settle();
    const QImage shot = window->grab().toImage();
    shot.save(QStringLiteral(VELLUMO_TEST_OUTPUT_DIR "/screenshots/prompt-and-help-%1.png").arg(theme));
}
