/*
 * Checks toasts: timed messages whose timer only reports through onDismiss, the shared layer that
 * stacks them at the bottom centre of the window, and how they sit under a confirm modal.
 * ToastTest adds a ToastHost to the fixture's window before each test, and toasts created on the
 * page are moved into the layer that host provides. The layer lives as long as its last host.
 * Without a host a toast gets a local container on the page, and a ToastSlot reuses one toast for
 * a series of messages.
 */
#include "support/WindowFixture.h"

#include "kit/ConfirmModal.h"
#include "kit/OverlayHost.h"
#include "kit/Toast.h"
#include "kit/ToastHost.h"
#include "kit/ToastLayer.h"
#include "kit/ToastSlot.h"


using namespace vellumo;
using vellumo::test::WindowFixture;

namespace {

// Builds props whose onDismiss bumps the caller's counter, so a test can count each dismissal,
// whether it comes from the timer or from the close button.
ToastProps props(const QString& text, int duration, int* dismissed)
{
    ToastProps p;
    p.message = Tr::plain(text);
    p.closeLabel = Tr("renderFonts.close");
    p.duration = duration;
    p.onDismiss = [dismissed] { ++*dismissed; };
    return p;
}

} // namespace

class ToastTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        host = new ToastHost(window.get());
    }

    ToastHost* host = nullptr;
};

TEST_F(ToastTest, DismissesItselfAfterItsDuration)
{
    EXPECT_EQ(Toast::TOAST_DURATION_MS, 6000);
    EXPECT_EQ(ToastProps().duration, 6000);
    int dismissed = 0;
    // A 30 ms duration, so the timer runs out well within the 5 s wait.
    auto* toast = new Toast(page, props(QStringLiteral("Enregistré"), 30, &dismissed));
    EXPECT_TRUE(toast->isCounting());
    EXPECT_TRUE(QTest::qWaitFor([&] { return dismissed == 1; }, 5000));
    // The caller decides: the toast stays until it is dismissed.
    EXPECT_FALSE(toast->isHidden());
    toast->closeButton()->click();
    // The close button also calls onDismiss, so the count reaches 2: once from the timer, once
    // from the click.
    EXPECT_EQ(dismissed, 2);
}

TEST_F(ToastTest, ANewMessageOrDurationStartsTheCountAgain)
{
    int dismissed = 0;
    auto* toast = new Toast(page, props(QStringLiteral("un"), 60000, &dismissed));
    QTest::qWait(60);
    // remainingMs() falls as time passes. After 60 ms of a 60000 ms count it is near 59940, and a
    // new message resets it near 60000, more than 30 above.
    const int before = toast->remainingMs();
    toast->setMessage(Tr::plain(QStringLiteral("deux")));
    const int restarted = toast->remainingMs();
    EXPECT_GT(restarted, before + 30);

    // The same text again does not restart it.
    QTest::qWait(60);
    toast->setMessage(Tr::plain(QStringLiteral("deux")));
    EXPECT_LT(toast->remainingMs(), restarted - 30);

    // A new duration restarts the count from that duration; zero stops the count without calling
    // onDismiss.
    toast->setDuration(30000);
    EXPECT_GT(toast->remainingMs(), 29000);
    toast->setDuration(0);
    EXPECT_FALSE(toast->isCounting());
    EXPECT_EQ(dismissed, 0);
}

TEST_F(ToastTest, TwoToastsStackAtTheBottomCentreAndCloseOnTheirOwn)
{
    auto* other = new QWidget(page);
    int firstDismissed = 0;
    int secondDismissed = 0;
    auto* first = new Toast(page, props(QStringLiteral("Premier message"), 60, &firstDismissed));
    // The second toast is shown by another widget and has no duration, so only that widget's
    // deletion removes it.
    auto* second = new Toast(other, props(QStringLiteral("Un second message, plus long que le premier"), 0, &secondDismissed));
    settle();

    ToastLayer* layer = ToastLayer::findShared(page);
    ASSERT_TRUE(layer);
    EXPECT_EQ(first->parentWidget(), layer);
    EXPECT_EQ(second->parentWidget(), layer);
    const QRect a = first->geometry().translated(layer->pos());
    const QRect b = second->geometry().translated(layer->pos());
    // QRect::bottom() is the last row inside the rectangle, so the gap between the stacked toasts
    // is b.top() - a.bottom() - 1, and the layer's outer edge is bottom() + 1.
    EXPECT_EQ(b.top() - a.bottom() - 1, ToastLayer::GAP);
    EXPECT_EQ(layer->geometry().bottom() + 1, window->height() - ToastLayer::BOTTOM);
    // Each centre may be one pixel off half the window width, to allow for rounding.
    EXPECT_NEAR(a.center().x(), window->width() / 2, 1);
    EXPECT_NEAR(b.center().x(), window->width() / 2, 1);

    // Clicks on the empty part of the column reach the page.
    const QPoint besideFirst(b.left() + 2, a.center().y());
    // The second toast is wider, so a point 2 px inside its left edge, at the first toast's
    // height, lies left of the first toast in the layer's empty area.
    ASSERT_LT(besideFirst.x(), a.left());
    EXPECT_EQ(hit(besideFirst), page);
    EXPECT_EQ(hit(a.center())->window(), window.get());
    EXPECT_TRUE(OverlayHost::isInside(hit(a.center()), first));

    EXPECT_TRUE(QTest::qWaitFor([&] { return firstDismissed == 1; }, 5000));
    // The timer only reported the end of the count; dismiss() is what takes the first toast out of
    // the layer.
    first->dismiss();
    settle();
    EXPECT_EQ(secondDismissed, 0);
    EXPECT_EQ(layer->toasts(), QList<Toast*>{second});
    // Deleting the widget that showed the second toast removes that toast too, and the layer hides
    // once it is empty.
    delete other;
    settle();
    EXPECT_TRUE(layer->isHidden());
}

TEST_F(ToastTest, ToastsAreNarrowerThanTheirLimits)
{
    window->resize(400, 600);
    settle();
    int dismissed = 0;
    auto* toast = new Toast(page, props(QString(80, QLatin1Char('m')) + QStringLiteral(" fin"), 0, &dismissed));
    settle();
    // An 80-character word plus more text is wider than either limit. The width is therefore
    // capped by the side margins at 400 px and by TOAST_MAX_WIDTH at 1400 px.
    EXPECT_LE(toast->width(), 400 - ToastLayer::SIDE_MARGINS);
    window->resize(1400, 900);
    settle();
    EXPECT_LE(toast->width(), ToastLayer::TOAST_MAX_WIDTH);
    // The height is at least the minimum size hint, so the wrapped text is not clipped.
    EXPECT_GT(toast->height(), toast->minimumSizeHint().height() - 1);
}

TEST_F(ToastTest, ConfirmCoversToasts)
{
    int dismissed = 0;
    auto* toast = new Toast(page, props(QStringLiteral("En dessous"), 0, &dismissed));
    settle();
    ConfirmModalProps p;
    p.title = Tr::plain(QStringLiteral("Supprimer ?"));
    p.confirmLabel = Tr::plain(QStringLiteral("Supprimer"));
    p.cancelLabel = Tr::plain(QStringLiteral("Annuler"));
    ConfirmModal* modal = ConfirmModal::open(page, std::move(p));
    settle();
    // The overlay host stacks the toast layer below the modal opened after it.
    const QList<QWidget*> order = OverlayHost::of(page)->overlays();
    ASSERT_EQ(order.size(), 2);
    EXPECT_EQ(order.first(), ToastLayer::findShared(page));
    EXPECT_EQ(order.last(), modal);
    const QPoint onToast = toast->mapTo(window.get(), toast->rect().center());
    EXPECT_TRUE(OverlayHost::isInside(hit(onToast), modal));
    // A click on the close button lands on the modal, so the toast is not dismissed.
    clickAt(toast->closeButton()->mapTo(window.get(), toast->closeButton()->rect().center()));
    EXPECT_EQ(dismissed, 0);
}

TEST_F(ToastTest, HostsShareOneLayerAndTheLastTakesItAway)
{
    auto* nested = new ToastHost(window.get());
    // A second host on the same window reuses the first host's layer instead of creating another.
    EXPECT_EQ(nested->layer(), host->layer());
    QPointer<ToastLayer> layer = host->layer();
    delete nested;
    EXPECT_FALSE(layer.isNull());
    // The layer is destroyed with the last host; the QPointer turns null when its object is
    // deleted.
    delete host;
    EXPECT_TRUE(layer.isNull());

    // Without a host, toasts are drawn inside the widget that shows them.
    int dismissed = 0;
    auto* toast = new Toast(page, props(QStringLiteral("local"), 0, &dismissed));
    // With no host left, the toast's parent is a container named app-toasts placed directly on the
    // page.
    EXPECT_EQ(toast->parentWidget()->parentWidget(), page);
    EXPECT_EQ(toast->parentWidget()->objectName(), QStringLiteral("app-toasts"));
}

TEST_F(ToastTest, ToastSlotReplacesItsMessageAndClearsOnClose)
{
    ToastSlot slot(page, Tr("renderFonts.close"));
    slot.show(Tr::plain(QStringLiteral("un")));
    Toast* toast = slot.toast();
    slot.show(Tr::plain(QStringLiteral("deux")));
    // show() on a slot that already holds a toast changes that toast's text instead of creating a
    // new one.
    EXPECT_EQ(slot.toast(), toast);
    EXPECT_EQ(toast->messageText(), QStringLiteral("deux"));
    // The close label key is translated for the run's language and becomes the button's accessible
    // name.
    EXPECT_EQ(toast->closeButton()->accessibleName(), QStringLiteral("Fermer"));
    toast->closeButton()->click();
    // Closing the toast empties the slot, so the next show() must create a new toast.
    EXPECT_EQ(slot.toast(), nullptr);
}
