// The update banner and the blocking update screen over a model the test
// drives.

#include "kit/OverlayHost.h"
#include "application/settings/RequiredUpdateModal.h"
#include "application/settings/UpdateBanner.h"
#include "application/update/UpdateModel.h"
#include "core/Futures.h"
#include "UpdateModelFixture.h"

#include <QLabel>
#include <QPromise>
#include <QShortcut>
#include <QSignalSpy>

using namespace vellumo;
using namespace vellumo::test;

namespace {

class UpdateViewsTest : public UpdateModelFixture
{
protected:
    // Needs an install already started so `download` is set; settling afterwards lets the views
    // react to the failed phase before the test checks them.
    void failDownload()
    {
        download->setException(std::make_exception_ptr(std::runtime_error("cut")));
        download->finish();
        settle();
    }
};

} // namespace

TEST_F(UpdateViewsTest, BannerFollowsTheOfferTheDownloadAndItsFailure)
{
    auto updates = model("0.24.14");
    auto* banner = new UpdateBanner(*updates, page);
    page->layout()->addWidget(banner);
    settle();
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->textLabel()->text(), "Nouvelle version 0.25.0 disponible");
    EXPECT_EQ(banner->textLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(banner->updateButton()->text(), "Mettre à jour");
    EXPECT_FALSE(banner->byHandLabel()->isVisible());

    QTest::mouseClick(banner->updateButton(), Qt::LeftButton);
    // Announcing 400 bytes and then receiving 100 gives 100 / 400 = 25 %, shown in the button text
    // while both buttons are disabled.
    listener({UpdateDownloadEvent::Kind::Started, 400, {}});
    listener({UpdateDownloadEvent::Kind::Progress, {}, 100});
    EXPECT_EQ(banner->updateButton()->text(), "Téléchargement… 25 %");
    EXPECT_FALSE(banner->updateButton()->isEnabled());
    EXPECT_FALSE(banner->dismissButton()->isEnabled());

    // After the failure the same button becomes an enabled retry and the label explains the
    // failure; dismissing then hides the banner.
    failDownload();
    EXPECT_TRUE(banner->textLabel()->text().startsWith("Le téléchargement n'a pas abouti."));
    EXPECT_EQ(banner->updateButton()->text(), "Réessayer");
    EXPECT_TRUE(banner->updateButton()->isEnabled());

    QTest::mouseClick(banner->dismissButton(), Qt::LeftButton);
    EXPECT_FALSE(banner->isVisible());
}

TEST_F(UpdateViewsTest, WithoutAnInstallerTheViewsSayToInstallByHand)
{
    // Neither model can install: the optional one feeds the banner and the one with floor 0.25.0
    // mounts the blocking screen.
    auto optional = model("0.24.14", false);
    auto* banner = new UpdateBanner(*optional, page);
    page->layout()->addWidget(banner);
    auto required = model("0.25.0", false);
    RequiredUpdateModal::mount(*required, page);
    settle();
    // Compared with the translated text rather than a literal, so both views are checked against
    // the same key.
    const QString byHand = I18n::t("updateInstall.byHand");
    EXPECT_TRUE(banner->byHandLabel()->isVisible());
    EXPECT_EQ(banner->byHandLabel()->text(), byHand);
    EXPECT_FALSE(banner->updateButton()->isVisible());
    // The mounted screen is reached as the overlay host's top modal, the same way the other tests
    // find it.
    auto* screen = qobject_cast<RequiredUpdateModal*>(OverlayHost::of(page)->topModal());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->byHandLabel()->isVisible());
    EXPECT_FALSE(screen->updateButton()->isVisible());
    EXPECT_EQ(screen->versionLabel()->text(), "Nouvelle version 0.25.0 disponible");
}

TEST_F(UpdateViewsTest, TheBlockingScreenIsTheOnlyDialogShown)
{
    // A question of the page (the usage question is one), open before the
    // check ends, and another opened after the screen.
    auto* before = new ModalFrame(ModalFrame::Options::named(QStringLiteral("page-question")));
    // Opened over the page before the model exists, so the blocking screen must hide a dialog that
    // is already showing.
    before->openOver(page);
    settle();
    ASSERT_TRUE(before->isVisible());

    auto updates = model("0.25.0");
    RequiredUpdateModal::mount(*updates, page);
    settle();
    auto* screen = window->findChild<RequiredUpdateModal*>();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isVisible());
    // The earlier page dialog is hidden rather than closed, since the test still holds it.
    EXPECT_FALSE(before->isVisible());

    auto* after = new ModalFrame(ModalFrame::Options::named(QStringLiteral("late-question")));
    after->openOver(page);
    settle();
    // A dialog opened while the screen is up never shows, and the screen stays the top modal.
    EXPECT_FALSE(after->isVisible());
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(OverlayHost::of(page)->topModal(), screen);
}

TEST_F(UpdateViewsTest, TheBlockingScreenIgnoresEscapeClicksAndShortcuts)
{
    auto optional = model("0.24.14");
    RequiredUpdateModal::mount(*optional, page);
    settle();
    // With the floor at the running version nothing is mounted, so a second model with floor
    // 0.25.0 is needed.
    EXPECT_EQ(OverlayHost::of(page)->topModal(), nullptr) << "an optional update does not block";

    auto updates = model("0.25.0");
    // Counts page-button presses and Ctrl+S activations on the window, to prove that input under
    // the screen never reaches them.
    QSignalSpy pagePresses(pageButton, &QPushButton::clicked);
    int shortcuts = 0;
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), window.get());
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcuts; });
    RequiredUpdateModal::mount(*updates, page);
    settle();
    auto* screen = qobject_cast<RequiredUpdateModal*>(OverlayHost::of(page)->topModal());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->titleLabel()->text(), "Mise à jour requise");
    EXPECT_EQ(screen->closeButton(), nullptr);

    // Keys go to the focused widget when there is one, otherwise to the screen, so they arrive
    // where a user's typing would.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : screen, Qt::Key_Escape);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : screen, Qt::Key_S, Qt::ControlModifier);
    // One click at the window's corner and one at the page button's centre, mapped into window
    // coordinates; both must be absorbed by the screen.
    clickAt(QPoint(5, 5));
    clickAt(pageButton->mapTo(window.get(), pageButton->rect().center()));
    settle();
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(OverlayHost::of(page)->topModal(), screen);
    EXPECT_EQ(pagePresses.count(), 0);
    EXPECT_EQ(shortcuts, 0);

    // A failed attempt shows why, and the button tries again.
    QTest::mouseClick(screen->updateButton(), Qt::LeftButton);
    // The button is disabled as soon as the download starts, before any event is sent.
    EXPECT_FALSE(screen->updateButton()->isEnabled());
    failDownload();
    EXPECT_TRUE(screen->failureLabel()->isVisible());
    EXPECT_EQ(screen->updateButton()->text(), "Réessayer");
    EXPECT_TRUE(screen->isVisible());
}
