/*
 * Tests the export steps that follow a render: saving PNG bytes through a save dialog and a file
 * service, copying them to the clipboard, and refreshing a project's thumbnail. Each call returns
 * a QFuture; the tests wait for it with settles, then read its result or its failure. SaveServices
 * supplies a fake dialog backend whose answer is a path, an empty string for a cancel, or nullopt
 * for a dialog failure. The thumbnail tests pass their own render and store functions, plus a
 * QObject standing for the page.
 */
#include "RenderFixtures.h"
#include "RenderTestSupport.h"

#include "render/PngExport.h"
#include "render/Renderer.h"
#include "support/LogCapture.h"
#include "support/RenderKit.h"
#include "support/SaveDialogFake.h"
#include "support/ScratchRoot.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPromise>

#include <gtest/gtest.h>

namespace vellumo::test {
namespace {

// Returns an empty array when the file cannot be opened, which never equals the non-empty bytes
// these tests write.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SavePngAs : public ScratchRootTest
{
protected:
    // Saves go to a subfolder of the scratch root, which SetUp creates before each test.
    QString target() const { return scratch.path() + QStringLiteral("/elsewhere/Gala.png"); }
    void SetUp() override { QDir().mkpath(scratch.path() + QStringLiteral("/elsewhere")); }
    SaveServices services;
};

TEST_F(SavePngAs, WritesTheChosenPathOrNothingWhenCancelled)
{
    ASSERT_TRUE(QDir().mkpath(PlatformPaths::pictures()));
    services.backend->answer = target();
    // savePngAs writes the given bytes unchanged at the chosen path and answers true.
    QFuture<bool> saved = savePngAs(*services.dialogs, services.files, QByteArray("png-bytes"), "Gala.png");
    ASSERT_TRUE(settles(saved));
    EXPECT_TRUE(saved.result());
    EXPECT_EQ(readAll(target()), QByteArray("png-bytes"));
    // Proposed in the pictures folder, never the process's working folder.
    EXPECT_EQ(services.backend->lastSave.defaultPath, PlatformPaths::pictures() + QStringLiteral("/Gala.png"));
    ASSERT_EQ(services.backend->lastSave.filters.size(), 1u);
    EXPECT_EQ(services.backend->lastSave.filters[0].name, QStringLiteral("Image PNG"));
    EXPECT_EQ(services.backend->lastSave.filters[0].extensions, QStringList {QStringLiteral("png")});

    QFile::remove(target());
    // An empty answer is a cancel: the future ends with false rather than a failure, and nothing
    // is written.
    services.backend->answer = QString();
    QFuture<bool> cancelled = savePngAs(*services.dialogs, services.files, QByteArray("png-bytes"), "Gala.png");
    ASSERT_TRUE(settles(cancelled));
    // Then where the last one was saved.
    EXPECT_EQ(services.backend->lastSave.defaultPath, scratch.path() + QStringLiteral("/elsewhere/Gala.png"));
    EXPECT_FALSE(cancelled.result());
    EXPECT_FALSE(QFile::exists(target()));
}

TEST_F(SavePngAs, DialogAndWriteFailuresReachTheCaller)
{
    // nullopt makes the dialog itself fail, which reaches the future as a failure, not as false.
    services.backend->answer = std::nullopt;
    QFuture<bool> dialogFailed = savePngAs(*services.dialogs, services.files, QByteArray("x"), "a.png");
    ASSERT_TRUE(settles(dialogFailed));
    EXPECT_TRUE(failureOf(dialogFailed));

    // A folder that does not exist: the write fails after the dialog answered.
    services.backend->answer = scratch.path() + QStringLiteral("/elsewhere/missing/a.png");
    QFuture<bool> writeFailed = savePngAs(*services.dialogs, services.files, QByteArray("x"), "a.png");
    ASSERT_TRUE(settles(writeFailed));
    EXPECT_TRUE(failureOf(writeFailed));

    // A file service that refuses the write.
    services.backend->answer = target();
    // A service built with an empty capability set, so it has no right to write the file.
    auto refusing = std::make_shared<const FileSystemService>(std::make_shared<const CapabilitySet>(),
        services.grants, PlatformPaths::scopeVariables());
    QFuture<bool> refused = savePngAs(*services.dialogs, refusing, QByteArray("x"), "a.png");
    ASSERT_TRUE(settles(refused));
    EXPECT_TRUE(failureOf(refused));
    EXPECT_FALSE(QFile::exists(target()));
}

// Saves a rendered layout and reads it back with Qt; in ARGB32 it must equal renderLayoutImage of
// the same layout with no extra options.
TEST_F(SavePngAs, TheSavedFileIsTheRenderPixelForPixel)
{
    const Template layout = makeLayout(120, 80, R"("backgroundColor":"#336699")",
        R"([{"id":"r","type":"shape","shapeType":"rectangle","x":10,"y":10,"width":50,"height":30,"zIndex":1,"backgroundColor":"#ff8800"}])");
    test::RenderKit render;
    QFuture<QByteArray> blob = render.renderer.renderToBlob(layout);
    ASSERT_TRUE(settles(blob));
    services.backend->answer = target();
    QFuture<bool> saved = savePngAs(*services.dialogs, services.files, blob.result(), "Gala.png");
    ASSERT_TRUE(settles(saved));
    ASSERT_TRUE(saved.result());

    const QImage written = QImage(target()).convertToFormat(QImage::Format_ARGB32);
    const QImage rendered = renderLayoutImage(layout, {}).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(written.size(), QSize(120, 80));
    EXPECT_EQ(written, rendered);
}

TEST(CopyPngToClipboard, AnswersFalseWithoutAClipboardAndTrueWithOne)
{
    const QImage image(4, 4, QImage::Format_ARGB32);
    // Without a clipboard, and then for an empty image with no bytes, the answer is false;
    // otherwise the given bytes go onto the clipboard unchanged, under image/png.
    EXPECT_FALSE(copyPngToClipboard(image, QByteArray("png"), nullptr));
    EXPECT_FALSE(copyPngToClipboard(QImage(), QByteArray(), QGuiApplication::clipboard()));
    ASSERT_TRUE(copyPngToClipboard(image, QByteArray("png"), QGuiApplication::clipboard()));
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/png")), QByteArray("png"));
}

// The least a thumbnail needs: an id, a name and a 60 by 40 canvas.
ProjectFile projectWithId(const std::string& id)
{
    ProjectFile file;
    file.metadata = Json::object();
    jsonSet(file.metadata, "id", id);
    jsonSet(file.metadata, "name", "Gala");
    file.canvas = Canvas(Json::parse(R"({"width":60,"height":40})"));
    return file;
}

TEST(RefreshProjectThumbnail, StoresUnderTheIdOrSaysWhyNot)
{
    QString storedId;
    QByteArray storedPng;
    // Records what reaches the store, so the test can check that the project's id and the maker's
    // bytes arrive unchanged.
    auto store = [&](const QString& id, const QByteArray& png) {
        storedId = id;
        storedPng = png;
        return QtFuture::makeReadyFuture();
    };
    auto make = [](const Template&) { return QtFuture::makeReadyFuture(QByteArray("thumb")); };
    QObject page;
    QFuture<bool> stored = refreshProjectThumbnail(projectWithId("p-1"), "[Toolbar] Miniature non générée pour", "4x6",
        store, make, &page);
    ASSERT_TRUE(settles(stored));
    EXPECT_TRUE(stored.result());
    EXPECT_EQ(storedId, QStringLiteral("p-1"));
    EXPECT_EQ(storedPng, QByteArray("thumb"));

    struct Case
    {
        const char* what;
        ThumbnailMaker make;
        ThumbnailStore store;
    };
    const std::vector<Case> failing = {
        {"render fails", [](const Template&) { return failedFuture<QByteArray>(RenderError("no canvas")); }, store},
        {"store fails", make,
            [](const QString&, const QByteArray&) { return failedFuture<void>(std::runtime_error("disk full")); }},
    };
    for (const Case& c : failing) {
        LogCapture log;
        QFuture<bool> answer = refreshProjectThumbnail(projectWithId("p-2"), "[Toolbar] Miniature non générée pour", "A4",
            c.store, c.make, &page);
        ASSERT_TRUE(settles(answer)) << c.what;
        EXPECT_FALSE(answer.result()) << c.what;
        // Each failure logs exactly one line: the prefix, a space, then the format.
        EXPECT_EQ(log.count(QStringLiteral("[Toolbar] Miniature non générée pour A4")), 1) << c.what;
    }
}

TEST(RefreshProjectThumbnail, AMissingFontIsPassedOnSoThatASeriesCanStop)
{
    bool stored = false;
    QObject page;
    QFuture<bool> answer = refreshProjectThumbnail(projectWithId("p-3"), "[Toolbar]", "A4",
        [&](const QString&, const QByteArray&) {
            stored = true;
            return QtFuture::makeReadyFuture();
        },
        [](const Template&) { return failedFuture<QByteArray>(ErreurPoliceDuRendu(QStringLiteral("Pacifico"))); }, &page);
    ASSERT_TRUE(settles(answer));
    // This error type is not turned into false: the future carries it out as an exception, and the
    // store is never called.
    EXPECT_THROW(answer.waitForFinished(), ErreurPoliceDuRendu);
    EXPECT_FALSE(stored);
}

TEST(RefreshProjectThumbnail, NothingIsStoredOnceThePageIsGone)
{
    // The store reaches the page's services (its library thread): a render
    // ending after the page went stores nothing.
    auto page = std::make_unique<QObject>();
    // Shared, so the maker's copy and the test hold the same promise; the render's future stays
    // unfinished until the test finishes it.
    auto rendered = std::make_shared<QPromise<QByteArray>>();
    rendered->start();
    bool stored = false;
    QFuture<bool> answer = refreshProjectThumbnail(projectWithId("p-4"), "[Toolbar]", "A4",
        [&](const QString&, const QByteArray&) {
            stored = true;
            return QtFuture::makeReadyFuture();
        },
        [rendered](const Template&) { return rendered->future(); }, page.get());
    // The page is destroyed before the render's result arrives; the answer must end cancelled,
    // with nothing stored.
    page.reset();
    rendered->addResult(QByteArray("thumb"));
    rendered->finish();
    ASSERT_TRUE(settles(answer));
    EXPECT_FALSE(stored);
    EXPECT_TRUE(answer.isCanceled());
}

} // namespace
} // namespace vellumo::test
