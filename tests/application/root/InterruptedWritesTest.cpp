// Every writer of a file whose loss matters, stopped part way by the disk:
// the file it was replacing keeps its bytes (or stays absent), and nothing
// of the cut write is left beside it.

#include "config/CapabilitySet.h"
#include "core/Futures.h"
#include "database/LocalDatabase.h"
#include "fonts/FontLibraryService.h"
#include "library/ElementStore.h"
#include "library/LibraryFolders.h"
#include "platform/FileAccessGrants.h"
#include "platform/FileSystemService.h"
#include "platform/PlatformPaths.h"
#include "projects/ProjectStore.h"
#include "projects/ProjectThumbnails.h"
#include "projects/ServiceStoreFiles.h"
#include "projects/StoreFolders.h"
#include "render/PngExport.h"
#include "support/FileSizeLimit.h"
#include "support/SaveDialogFake.h"
#include "support/ScratchRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

using namespace vellumo;
using vellumo::test::FileSizeLimit;
using vellumo::test::ScratchRootTest;

namespace {

// More than the cap below lets through: each write is cut part way.
constexpr qint64 CAP = 64 * 1024;
// LARGE is four times CAP: 262144 bytes of 'n' against a 65536-byte cap, so any write carrying it
// is stopped part way.
const QByteArray LARGE(4 * CAP, 'n');

QByteArray bytesIn(const QString& path)
{
    QFile f(path);
    // Turning a file that cannot be opened into the "<missing>" marker lets absence be compared
    // like any other content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList temporariesBeside(const QString& path)
{
    // Hidden files are listed too, so a temporary file named with a leading dot is still caught.
    return QFileInfo(path).dir().entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
}

class InterruptedWritesTest : public ScratchRootTest
{
protected:
    void SetUp() override
    {
        // The app-data folder is made and a database opened and started there before each test;
        // the thumbnail and element writers use it.
        QDir().mkpath(PlatformPaths::appData());
        local = std::make_unique<LocalDatabase>(PlatformPaths::appData() + QStringLiteral("/kestrane.db"));
        local->ensureStarted();
    }

    vellumo::test::SaveServices saving;
    // `saving` is declared before `storeFiles`, so it is constructed first and `saving.files`
    // exists when the wrapper is made from it.
    std::shared_ptr<const StoreFiles> storeFiles = std::make_shared<ServiceStoreFiles>(saving.files);
    std::unique_ptr<LocalDatabase> local;
};

} // namespace

#ifdef Q_OS_LINUX
TEST_F(InterruptedWritesTest, AWriteCutShortLeavesTheFileItReplacesAsItWas)
{
    const StoreFolders folders = StoreFolders::platform();
    const QString pictures = PlatformPaths::pictures();
    const QString fonts = FontLibraryService::defaultFolder();
    ProjectThumbnails thumbnails(storeFiles, folders);
    ProjectStore store(storeFiles, folders);
    ElementStore elements(local->database(), saving.files.get(), [] { return QStringLiteral("2024-06-01T10:00:00.000Z"); });
    // The fake dialog answers with the target path. The future is polled for up to 10 s, and
    // waitForFinished must throw, as a QFuture rethrows the exception its task ended with.
    const auto savePng = [this](const QString& target) {
        saving.backend->answer = target;
        QFuture<bool> saved = savePngAs(*saving.dialogs, saving.files, LARGE, QStringLiteral("export.png"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return saved.isFinished(); }, 10000));
        EXPECT_THROW(saved.waitForFinished(), std::exception);
    };

    struct Writer
    {
        const char* name;
        QString target;
        // What was there before (the writer's own earlier write, or these
        // bytes); nothing: no file yet.
        std::function<void()> before;
        bool absentBefore;
        // The write the cap cuts short.
        std::function<void()> write;
    };
    // Each target gets "earlier " followed by its own path, so the bytes that must survive differ
    // from one target to the next.
    const auto earlier = [this](const QString& path) {
        return [this, path] { scratch.writeFile(path, "earlier " + path.toUtf8()); };
    };
    const QString picked = pictures + QStringLiteral("/Gala.png");
    const QString first = pictures + QStringLiteral("/Premier.png");
    const QString font = fonts + QStringLiteral("/Pacifico.ttf");
    const QString thumbnail = folders.thumbnails() + QStringLiteral("/p1.png");
    const QString copied = folders.thumbnails() + QStringLiteral("/p2.png");
    const QString copy = PlatformPaths::desktop() + QStringLiteral("/Gala.vlmo");
    const QString grantsFile = FileAccessGrants::defaultStorePath();
    const QString manifest = getMesElementsDir() + QStringLiteral("/manifest.json");
    std::shared_ptr<FileAccessGrants> grants;

    const std::vector<Writer> writers = {
        {"PNG export over an earlier one", picked, earlier(picked), false, [&] { savePng(picked); }},
        {"first PNG export", first, [] {}, true, [&] { savePng(first); }},
        {"imported font", font, earlier(font), false,
            [&] {
                EXPECT_THROW(FontLibraryService(saving.files).enregistrer(QStringLiteral("Pacifico"),
                                 QStringLiteral("ttf"), LARGE),
                    std::exception);
            }},
        {"project thumbnail", thumbnail, earlier(thumbnail), false,
            [&] { EXPECT_THROW(thumbnails.saveThumbnail(local->database(), QStringLiteral("p1"), LARGE), std::exception); }},
        {"thumbnail copied to a duplicate", copied,
            [&] {
                // The source thumbnail p1 is filled with LARGE, so the copy onto p2 exceeds the
                // cap while p2 still holds its earlier bytes.
                scratch.writeFile(copied, "earlier copy");
                scratch.writeFile(thumbnail, LARGE);
            },
            false,
            [&] {
                EXPECT_THROW(thumbnails.copyProjectThumbnail(local->database(), QStringLiteral("p1"), QStringLiteral("p2")),
                    std::exception);
            }},
        {".vlmo copy exported", copy, earlier(copy), false,
            [&] { EXPECT_THROW(store.ecrireFichier(copy, LARGE), std::exception); }},
        {"file-access grants", grantsFile,
            [&] {
                // A long list kept by an earlier run, over the cap itself.
                QByteArray kept = "{\"files\": [";
                // A thousand paths, each number padded to 80 digits, make the kept grants file
                // larger than CAP already. Rewriting it whole with one more entry is therefore
                // stopped by the cap.
                for (int i = 0; i < 1000; ++i)
                    kept += (i ? ", " : "") + QStringLiteral("\"/media/clef/soirées/photo-%1.png\"").arg(i, 80, 10, QLatin1Char('0')).toUtf8();
                kept += "], \"folders\": []}";
                scratch.writeFile(grantsFile, kept);
                grants = std::make_shared<FileAccessGrants>();
                ASSERT_EQ(grants->files().size(), 1000);
                ASSERT_GT(QFileInfo(grantsFile).size(), CAP);
            },
            false, [&] { grants->grantFile(QStringLiteral("/media/clef/une-de-plus.png")); }},
        {"user-elements manifest", manifest,
            [&] {
                LibraryElement logo;
                logo.id = QStringLiteral("u1");
                logo.source = QStringLiteral("user");
                logo.kind = QStringLiteral("logo");
                // A name of 2 * CAP characters makes the manifest written by upsertElement larger
                // than the cap before the measured write.
                logo.name = QString(2 * CAP, u'L');
                logo.file_path = getMesElementsDir() + QStringLiteral("/u1.png");
                logo.created_at = QStringLiteral("2024-06-01T10:00:00.000Z");
                elements.upsertElement(logo);
                ASSERT_GT(QFileInfo(manifest).size(), CAP);
            },
            false, [&] { elements.writeMesElementsManifest(); }},
    };
    // For each writer: make its folder, lay down what was there before, snapshot those bytes, run
    // the write under the cap, then compare the bytes and look for temporaries.
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        QDir().mkpath(QFileInfo(w.target).path());
        w.before();
        const QByteArray was = bytesIn(w.target);
        ASSERT_EQ(was == "<missing>", w.absentBefore);
        {
            // The cap lives in its own block, so it is lifted before the file is read back and
            // before the next writer's setup writes its files.
            FileSizeLimit cap(CAP);
            ASSERT_TRUE(cap.active());
            w.write();
        }
        EXPECT_EQ(bytesIn(w.target), was);
        EXPECT_EQ(temporariesBeside(w.target), QStringList());
    }
}
#endif
