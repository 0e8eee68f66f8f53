/*
 * Tests for the share preview dialog, driven through the fixture's open. It passes stub render,
 * save and copy callbacks that record what the dialog asked for and answer as each case sets. Each
 * case waits until the dialog shows an image or a status. It then checks the buttons, the status
 * text and the telemetry events, and dismisses the dialog before the next case. The last test
 * checks that the copy button stays at the same window position while the render arrives and the
 * status changes.
 */
#include "config/ServiceError.h"
#include "controls/SharePreviewModal.h"
#include "core/Futures.h"
#include "support/LogCapture.h"
#include "support/TelemetryLog.h"
#include "support/WindowFixture.h"

#include <QBuffer>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace vellumo::test {
namespace {

// A 120 by 180 canvas named Mariage. The 120 by 180 PNG of the last test matches it.
Template layout(ContentType type = ContentType::Layout)
{
    Template t;
    t.id = "doc";
    t.name = "Mariage";
    t.contentType = type;
    t.canvas = Canvas(Json::parse(R"({"width":120,"height":180})"));
    return t;
}

// Encodes a single-colour image of the given size as PNG bytes in memory.
QByteArray pngOf(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class SharePreview : public WindowFixture
{
protected:
    void TearDown() override
    {
        // The QPointer is null once the dialog has been deleted, so only a live dialog is
        // dismissed. settle then runs the pending deletion.
        if (modal)
            modal->dismiss();
        settle();
        WindowFixture::TearDown();
    }

    // Opens the preview; the render answers `answer`, or stays pending.
    void open(bool depuisEditeur, std::function<QFuture<QByteArray>()> answer, QString name = QStringLiteral("Mariage"))
    {
        SharePreviewProps props;
        // Always a video template, so the telemetry below reports content_type video.
        props.document = layout(ContentType::Video);
        props.projectName = std::move(name);
        props.depuisEditeur = depuisEditeur;
        props.onClose = [this] { ++closed; };
        // Records the options of the latest render request in asked.
        props.render = [this, answer](const Template&, const RenderOptions& options) {
            asked = options;
            return answer();
        };
        // saveFailure wins over saveAnswer and fails with a ServiceError of that kind. An empty
        // saveAnswer fails with a plain error; otherwise the save answers saveAnswer.
        props.savePng = [this](const QByteArray& png, const QString& fileName) -> QFuture<bool> {
            savedName = fileName;
            savedPng = png;
            if (saveFailure)
                return failedFuture<bool>(ServiceError(*saveFailure, QStringLiteral("cannot write /media/clef/x.png.tmp")));
            if (!saveAnswer)
                return failedFuture<bool>(std::runtime_error("forbidden path: /x"));
            return readyFuture(*saveAnswer);
        };
        // The copy succeeds only when the test allows it and the dialog handed over a non-null
        // image.
        props.copy = [this](const QImage& image, const QByteArray&) { return clipboardWorks && !image.isNull(); };
        modal = SharePreviewModal::open(window.get(), std::move(props));
        settle();
    }

    void waitRendered()
    {
        // The dialog has answered once it holds an image or shows a status. The test fails after 5
        // seconds otherwise.
        ASSERT_TRUE(QTest::qWaitFor([&] { return modal->hasImage() || !modal->statusText().isEmpty(); }, 5000));
    }

    QPointer<SharePreviewModal> modal;
    TelemetryLog telemetry;
    std::optional<RenderOptions> asked;
    // true by default, so a save succeeds unless a case says otherwise.
    std::optional<bool> saveAnswer = true;
    // The save fails with this kind of file failure.
    std::optional<ServiceError::Kind> saveFailure;
    bool clipboardWorks = true;
    QString savedName;
    QByteArray savedPng;
    // Counts onClose calls. dismiss never adds to it, and the cancel button does.
    int closed = 0;
};

TEST_F(SharePreview, RendersWithPlaceholdersAndTheFontPolicyOfWhereItOpened)
{
    struct Case
    {
        bool depuisEditeur;
        PolitiquePolices expected;
    };
    // From the editor, fonts are tolerated (Tolerer); from elsewhere they are required (Exiger).
    for (const Case c : {Case {true, PolitiquePolices::Tolerer}, Case {false, PolitiquePolices::Exiger}}) {
        open(c.depuisEditeur, [] { return readyFuture(pngOf({12, 18}, Qt::red)); });
        waitRendered();
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->polices, c.expected);
        EXPECT_EQ(asked->photoZoneStyle, PhotoZoneStyle::Placeholder);
        // A video layout's share preview still shows the photo pictogram.
        EXPECT_EQ(asked->placeholderIcon, PlaceholderIcon::Photo);
        EXPECT_TRUE(modal->saveButton()->isEnabled());
        EXPECT_TRUE(modal->copyButton()->isEnabled());
        modal->dismiss();
        settle();
    }
    // Each of the two opens records one preview export attempt.
    EXPECT_EQ(telemetry.events().count(QStringLiteral(R"(export.attempt {"type":"preview"})")), 2);
}

TEST_F(SharePreview, AMissingFontFromHomeSaysWhichAndOffersNothing)
{
    // false opens from outside the editor, where a missing font fails the render.
    open(false, [] { return failedFuture<QByteArray>(ErreurPoliceDuRendu(QStringLiteral("Pacifico"))); });
    waitRendered();
    EXPECT_TRUE(modal->statusText().contains(QStringLiteral("Pacifico")));
    // Without an image, neither save nor copy is offered.
    EXPECT_FALSE(modal->saveButton()->isEnabled());
    EXPECT_FALSE(modal->copyButton()->isEnabled());
    EXPECT_TRUE(telemetry.events().contains(
        QStringLiteral(R"(error.handled {"op":"export","code":"E_RENDER","export_type":"preview"})")));
}

TEST_F(SharePreview, SavingNamesTheFileAfterTheProjectAndReportsEachOutcome)
{
    struct Case
    {
        const char* project;
        std::optional<bool> answer;
        const char* fileName;
        bool done;
        const char* status;
        std::optional<ServiceError::Kind> failure = std::nullopt;
    };
    const Case cases[] = {
        {"Mariage", true, "Mariage-apercu.png", true, ""},
        {"Gala 12/06", true, "Gala 12_06-apercu.png", true, ""},
        // Cancelled: nothing recorded, the preview stays with its image.
        {"Mariage", false, "Mariage-apercu.png", false, ""},
        {"Mariage", std::nullopt, "Mariage-apercu.png", false, "Échec de l'enregistrement"},
        // A write that failed names the cause the user can act on.
        {"Mariage", std::nullopt, "Mariage-apercu.png", false,
            "L'export PNG a échoué : le disque est plein. Libérez de la place, ou choisissez un autre disque.",
            ServiceError::Kind::DiskFull},
        {"Mariage", std::nullopt, "Mariage-apercu.png", false,
            "L'export PNG a échoué : le disque est en lecture seule. Choisissez un autre disque.",
            ServiceError::Kind::ReadOnly},
    };
    // saveFailure goes back to std::nullopt in the cases without a failure, so none leaks into the
    // next case.
    for (const Case& c : cases) {
        saveAnswer = c.answer;
        saveFailure = c.failure;
        open(true, [] { return readyFuture(pngOf({12, 18}, Qt::blue)); }, QString::fromUtf8(c.project));
        waitRendered();
        // Cleared after the render, so only the save's events are checked.
        telemetry.clear();
        QTest::mouseClick(modal->saveButton(), Qt::LeftButton);
        settle();
        EXPECT_EQ(savedName, QString::fromUtf8(c.fileName)) << c.project;
        EXPECT_EQ(savedPng, modal->png());
        const QStringList events = telemetry.events();
        EXPECT_EQ(events.contains(QStringLiteral(R"(export.done {"type":"preview","content_type":"video"})")), c.done);
        EXPECT_EQ(events.contains(
                      QStringLiteral(R"(error.handled {"op":"export","code":"E_WRITE","export_type":"preview"})")),
            !c.answer.has_value());
        EXPECT_EQ(modal->statusText(), QString::fromUtf8(c.status));
        EXPECT_TRUE(modal->isVisible());
        EXPECT_TRUE(modal->hasImage());
        modal->dismiss();
        settle();
    }
    // Every case ended with dismiss, and none of them called onClose.
    EXPECT_EQ(closed, 0);
}

TEST_F(SharePreview, CopySaysWhetherTheClipboardTookTheImage)
{
    for (bool works : {true, false}) {
        clipboardWorks = works;
        open(true, [] { return readyFuture(pngOf({12, 18}, Qt::green)); });
        waitRendered();
        QTest::mouseClick(modal->copyButton(), Qt::LeftButton);
        EXPECT_EQ(modal->statusText(), works ? QStringLiteral("Aperçu copié dans le presse-papier")
                                             : QStringLiteral("Copie image indisponible ici — utilise Enregistrer"));
        modal->dismiss();
        settle();
    }
}

TEST_F(SharePreview, ARenderThatEndsAfterClosingIsDropped)
{
    // The promise is started and left unfinished, so the render stays pending and the status stays
    // empty.
    auto promise = std::make_shared<QPromise<QByteArray>>();
    promise->start();
    open(true, [promise] { return promise->future(); });
    EXPECT_EQ(modal->statusText(), QString());
    QTest::mouseClick(modal->cancelButton(), Qt::LeftButton);
    // Cancel calls onClose at once; the dialog is gone only after the following settle.
    EXPECT_EQ(closed, 1);
    settle();
    EXPECT_TRUE(modal.isNull());
    // Finishing the render after the dialog is gone calls nothing, so the close count stays at 1.
    promise->addResult(pngOf({4, 4}, Qt::red));
    promise->finish();
    settle();
    EXPECT_EQ(closed, 1);
}

// The preview opens at the size its picture will take: when the render
// comes, and when copying says so, its buttons stay where they were, and
// the whole picture shows without scrolling.
TEST_F(SharePreview, ItsButtonsStayWhereTheyOpened)
{
    // Both sizes are checked, and the trace names the width of a failing one.
    for (const QSize size : {QSize(1400, 900), QSize(1366, 768)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        settle();
        auto promise = std::make_shared<QPromise<QByteArray>>();
        promise->start();
        open(true, [promise] { return promise->future(); });
        QPushButton* copy = modal->copyButton();
        // The button centre in window coordinates while the render is still pending.
        const QPoint opened = copy->mapTo(window.get(), copy->rect().center());

        promise->addResult(pngOf({120, 180}, Qt::red));
        promise->finish();
        waitRendered();
        settle();
        EXPECT_EQ(copy->mapTo(window.get(), copy->rect().center()), opened) << "after the render";
        auto* scroll = modal->box()->findChild<QScrollArea*>();
        ASSERT_TRUE(scroll);
        // A maximum of 0 means the whole picture fits without vertical scrolling.
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);

        // The click lands where the button first appeared, so it succeeds only if the button has
        // not moved.
        clickAt(opened);
        settle();
        EXPECT_EQ(modal->statusText(), QStringLiteral("Aperçu copié dans le presse-papier"));
        EXPECT_EQ(copy->mapTo(window.get(), copy->rect().center()), opened) << "after the status";
        modal->dismiss();
        settle();
    }
}

} // namespace
} // namespace vellumo::test
