// The large preview of a project card: the render when it comes, the card's
// thumbnail with an alert when it fails.

#include "home/ApercuGrandModal.h"
#include "core/Futures.h"
#include "support/LogCapture.h"
#include "support/WindowFixture.h"

#include <QLabel>
#include <QPromise>
#include <QPushButton>

namespace vellumo::test {
namespace {

// A minimal template whose 120 by 180 canvas matches the size of the "sharp" render used below.
// Only the content type changes between tests.
Template apercuLayout(ContentType type)
{
    Template t;
    t.id = "doc";
    t.name = "Mariage";
    t.contentType = type;
    t.canvas = Canvas(Json::parse(R"({"width":120,"height":180})"));
    return t;
}

class ApercuGrand : public WindowFixture
{
protected:
    // The modal is dismissed only if it still exists, since the QPointer turns null once it is
    // deleted. settle then runs the pending events before the window is torn down.
    void TearDown() override
    {
        if (modal)
            modal->dismiss();
        settle();
        WindowFixture::TearDown();
    }

    void open(ContentType type, std::function<QFuture<QImage>()> answer)
    {
        ApercuGrandProps props;
        props.nom = QStringLiteral("Mariage");
        props.miniature = QImage(40, 60, QImage::Format_ARGB32);
        props.miniature.fill(Qt::gray);
        props.charger = [type] { return readyFuture(apercuLayout(type)); };
        props.onOuvrir = [this] { ++opened; };
        props.onFermer = [this] { ++closed; };
        // Records the placeholder icon the modal put in the render options, so the tests can check
        // which icon was chosen for each content type.
        props.render = [this, answer](const Template&, const RenderOptions& options) {
            icon = options.placeholderIcon;
            return answer();
        };
        modal = ApercuGrandModal::open(window.get(), std::move(props));
        settle();
    }

    QPointer<ApercuGrandModal> modal;
    std::optional<PlaceholderIcon> icon;
    int opened = 0;
    int closed = 0;
};

// First a render that succeeds on a video template, then, after dismissing, a render that fails on
// a layout template.
TEST_F(ApercuGrand, ShowsTheRenderOrKeepsTheThumbnailWithAnAlert)
{
    QImage sharp(120, 180, QImage::Format_ARGB32);
    sharp.fill(Qt::red);
    open(ContentType::Video, [sharp] { return readyFuture(sharp); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return modal->etat() == ApercuGrandModal::Etat::Pret; }, 5000));
    EXPECT_EQ(icon, PlaceholderIcon::Video);
    EXPECT_EQ(modal->shownImage(), sharp);
    EXPECT_FALSE(modal->isBusy());
    EXPECT_TRUE(modal->alertLabel()->isHidden());
    modal->dismiss();
    settle();

    // Created before the failing open so it catches the one log line the failure must write.
    LogCapture log;
    open(ContentType::Layout, [] { return failedFuture<QImage>(RenderError("Could not get canvas context")); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return modal->etat() == ApercuGrandModal::Etat::Echec; }, 5000));
    EXPECT_EQ(icon, PlaceholderIcon::Photo);
    // The shown image still has the 40 by 60 thumbnail size, so a failed render keeps the card's
    // thumbnail.
    EXPECT_EQ(modal->shownImage().size(), QSize(40, 60));
    EXPECT_FALSE(modal->alertLabel()->isHidden());
    EXPECT_TRUE(modal->statusLabel()->isHidden());
    EXPECT_EQ(log.count(QStringLiteral("[Vellumo:Accueil] aperçu en grand impossible : Could not get canvas context")), 1);
}

// The render promise stays unfinished while the modal is checked, so it remains busy with its
// status label showing.
TEST_F(ApercuGrand, WhilePreparingTheThumbnailShowsAndEscapeCloses)
{
    auto promise = std::make_shared<QPromise<QImage>>();
    promise->start();
    open(ContentType::Layout, [promise] { return promise->future(); });
    EXPECT_TRUE(modal->isBusy());
    EXPECT_FALSE(modal->statusLabel()->isHidden());
    EXPECT_EQ(modal->shownImage().size(), QSize(40, 60));
    // Escape closes the modal and calls onFermer once.
    QTest::keyClick(modal, Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
    // A result that arrives after closing must not call onFermer again or open the project.
    promise->addResult(QImage(4, 4, QImage::Format_ARGB32));
    promise->finish();
    settle();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(opened, 0);

    // A second modal with a ready render, to check that the open button calls onOuvrir.
    open(ContentType::Layout, [] { return readyFuture(QImage(4, 4, QImage::Format_ARGB32)); });
    QTest::mouseClick(modal->openButton(), Qt::LeftButton);
    EXPECT_EQ(opened, 1);
}

} // namespace
} // namespace vellumo::test
