/*
 * Drives DialogService over a scripted backend whose futures stay pending until the test answers
 * them, so checks can look at the state while a dialog is up and after it closes. One test follows
 * the file grants that a pick or a save adds, and shows them reaching a FileSystemService built on
 * the same grants object. Two more walk tables of steps to check where open and save dialogs
 * start. The start folder is remembered separately for each start-folder kind and for opening and
 * saving. The last test checks dialogStartFolder's fallbacks when user folders are missing.
 */
#include "platform/DialogService.h"
#include "platform/FileSystemService.h"
#include "platform/PlatformPaths.h"
#include "support/ScratchRoot.h"
#include "PlatformTestSupport.h"

#include <QDir>
#include <QPromise>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Dialogs the test answers by hand.
struct ScriptedDialogs : FileDialogBackend
{
    // Each open or save replaces the pending promise, so answerOpen and answerSave settle only the
    // latest dialog of their kind, and each answer must follow its dialog.
    std::shared_ptr<QPromise<QStringList>> pendingOpen;
    std::shared_ptr<QPromise<QString>> pendingSave;
    // The options exactly as the service handed them on, after it filled in defaultPath; the
    // start-folder tests read these.
    OpenDialogOptions lastOpen;
    SaveDialogOptions lastSave;

    QFuture<QStringList> open(const OpenDialogOptions& options) override
    {
        lastOpen = options;
        pendingOpen = std::make_shared<QPromise<QStringList>>();
        // Starting the promise leaves its future running, so it reports unfinished until the test
        // answers.
        pendingOpen->start();
        return pendingOpen->future();
    }
    QFuture<QString> save(const SaveDialogOptions& options) override
    {
        lastSave = options;
        pendingSave = std::make_shared<QPromise<QString>>();
        pendingSave->start();
        return pendingSave->future();
    }
    void answerOpen(const QStringList& paths)
    {
        pendingOpen->addResult(paths);
        pendingOpen->finish();
    }
    void answerSave(const QString& path)
    {
        pendingSave->addResult(path);
        pendingSave->finish();
    }
};

class DialogServiceTest : public ScratchRootTest
{
protected:
    std::shared_ptr<const CapabilitySet> set =
        std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults()));
    std::shared_ptr<FileAccessGrants> grants = std::make_shared<FileAccessGrants>();
    std::shared_ptr<ScriptedDialogs> backend = std::make_shared<ScriptedDialogs>();
    // Members initialise in declaration order, so set, grants and backend exist before dialogs
    // takes them; the same grants object is shared with any FileSystemService the test builds.
    DialogService dialogs{set, grants, backend};
    QTemporaryDir elsewhere;
};

} // namespace

TEST_F(DialogServiceTest, WhatTheUserPicksIsGranted)
{
    const QString a = elsewhere.path() + "/a.vlmo";
    const QString b = elsewhere.path() + "/b.vlmo";
    OpenDialogOptions many;
    many.multiple = true;
    QFuture<QStringList> opened = dialogs.open(many);
    EXPECT_FALSE(opened.isFinished()); // the call returns while the dialog is up
    EXPECT_FALSE(grants->allows(a));
    backend->answerOpen({a, b});
    ASSERT_TRUE(waitFor(opened));
    EXPECT_EQ(opened.result(), QStringList({a, b}));
    EXPECT_TRUE(grants->allows(a) && grants->allows(b));
    // Grants are per picked file: an unpicked sibling in the same folder stays refused.
    EXPECT_FALSE(grants->allows(elsewhere.path() + "/c.vlmo"));

    OpenDialogOptions folder;
    folder.directory = true;
    QFuture<QStringList> picked = dialogs.open(folder);
    backend->answerOpen({elsewhere.path() + "/projects"});
    ASSERT_TRUE(waitFor(picked));
    // A folder pick grants everything beneath it, nested files included.
    EXPECT_TRUE(grants->allows(elsewhere.path() + "/projects/x/y.vlmo"));

    QFuture<QString> saved = dialogs.save({});
    backend->answerSave(elsewhere.path() + "/out.png");
    ASSERT_TRUE(waitFor(saved));
    EXPECT_EQ(saved.result(), elsewhere.path() + "/out.png");
    EXPECT_TRUE(grants->allows(elsewhere.path() + "/out.png"));
    // And the temporary it is written through, nothing else beside it.
    EXPECT_TRUE(grants->allows(elsewhere.path() + "/out.png.tmp"));
    EXPECT_FALSE(grants->allows(elsewhere.path() + "/other.png.tmp"));

    // Cancelled dialogs grant nothing.
    const QStringList before = grants->files();
    QFuture<QString> cancelled = dialogs.save({});
    // An empty path is how the scripted backend stands for a cancelled save.
    backend->answerSave({});
    ASSERT_TRUE(waitFor(cancelled));
    EXPECT_TRUE(cancelled.result().isEmpty());
    EXPECT_EQ(grants->files(), before);

    // The grants reach the file system service.
    const FileSystemService fs(set, grants, PlatformPaths::scopeVariables());
    // The write succeeds only because the dialog's grant for out.png sits in the shared grants
    // object.
    fs.writeFile(elsewhere.path() + "/out.png", "png");
    EXPECT_EQ(fs.readFile(elsewhere.path() + "/out.png"), "png");
}

TEST_F(DialogServiceTest, ImportDialogsStartInTheUserFoldersThenWhereTheLastPickWasMade)
{
    // The user folders must exist, or dialogStartFolder falls back past them, as the last test
    // shows.
    ASSERT_TRUE(QDir().mkpath(PlatformPaths::pictures()));
    ASSERT_TRUE(QDir().mkpath(PlatformPaths::documents()));
    const QString photos = elsewhere.path() + "/photos";
    const QString fonts = elsewhere.path() + "/fonts";
    ASSERT_TRUE(QDir().mkpath(photos) && QDir().mkpath(fonts));

    // Each step opens a dialog of one kind, checks where it starts, then
    // answers it.
    const struct
    {
        const char* name;
        DialogStartFolder kind;
        QString given;          // the caller's own defaultPath
        QString startsIn;
        QStringList answer;
    } steps[] = {
        {"first image import", DialogStartFolder::Pictures, {}, PlatformPaths::pictures(), {photos + "/a.png"}},
        {"next image import", DialogStartFolder::Pictures, {}, photos, {}},
        {"after a cancel", DialogStartFolder::Pictures, {}, photos, {photos + "/b.png", elsewhere.path() + "/c.png"}},
        {"the first of several picks counts", DialogStartFolder::Pictures, {}, photos, {}},
        {"first font import: its own kind", DialogStartFolder::Documents, {}, PlatformPaths::documents(), {fonts + "/f.ttf"}},
        {"next font import", DialogStartFolder::Documents, {}, fonts, {}},
        {"projects start in Documents, apart from fonts", DialogStartFolder::Projects, {}, PlatformPaths::documents(), {}},
        {"images keep their own folder", DialogStartFolder::Pictures, {}, photos, {}},
        {"a path given by the caller wins", DialogStartFolder::Pictures, elsewhere.path(), elsewhere.path(), {}},
        {"a dialog of no kind is left alone", DialogStartFolder::Unset, {}, QString(), {photos + "/d.png"}},
    };
    // The rows trace one memory per kind. The first Pictures import starts in the pictures folder,
    // and picking photos/a.png makes later Pictures imports start in photos. A cancel, or a second
    // pick elsewhere, leaves it there. Documents remembers fonts on its own, and Projects starts
    // in documents rather than fonts.
    for (const auto& step : steps) {
        OpenDialogOptions options;
        options.startIn = step.kind;
        options.defaultPath = step.given;
        QFuture<QStringList> opened = dialogs.open(options);
        // defaultPath is read before answering, since lastOpen is recorded when the dialog opens.
        EXPECT_EQ(backend->lastOpen.defaultPath, step.startsIn) << step.name;
        backend->answerOpen(step.answer);
        ASSERT_TRUE(waitFor(opened)) << step.name;
    }

    // A folder that went away is not offered again.
    ASSERT_TRUE(QDir(photos).removeRecursively());
    // With photos gone, the remembered folder is dropped and Pictures falls back to the pictures
    // folder.
    QFuture<QStringList> opened = dialogs.open(OpenDialogOptions {.startIn = DialogStartFolder::Pictures});
    EXPECT_EQ(backend->lastOpen.defaultPath, PlatformPaths::pictures());
    backend->answerOpen({});
    ASSERT_TRUE(waitFor(opened));
}

TEST_F(DialogServiceTest, SaveDialogsProposeTheNameInTheUserFoldersThenWhereTheLastSaveWasMade)
{
    ASSERT_TRUE(QDir().mkpath(PlatformPaths::pictures()));
    ASSERT_TRUE(QDir().mkpath(PlatformPaths::documents()));
    const QString exports = elsewhere.path() + "/exports";
    const QString key = elsewhere.path() + "/key";
    ASSERT_TRUE(QDir().mkpath(exports) && QDir().mkpath(key));

    const struct
    {
        const char* name;
        DialogStartFolder kind;
        QString given;
        QString proposed;
        QString answer;
    } steps[] = {
        {"first PNG export", DialogStartFolder::Pictures, "Gala.png", PlatformPaths::pictures() + "/Gala.png",
         exports + "/Gala.png"},
        {"next PNG export", DialogStartFolder::Pictures, "Mariage.png", exports + "/Mariage.png", {}},
        {"after a cancel", DialogStartFolder::Pictures, "Mariage.png", exports + "/Mariage.png", {}},
        {"no name: the folder", DialogStartFolder::Pictures, {}, exports, {}},
        {"a project copy: its own kind", DialogStartFolder::Projects, "Gala.vlmo",
         PlatformPaths::documents() + "/Gala.vlmo", key + "/Gala.vlmo"},
        {"next project copy", DialogStartFolder::Projects, "Autre.vlmo", key + "/Autre.vlmo", {}},
        {"a full path given by the caller wins", DialogStartFolder::Pictures, elsewhere.path() + "/x.png",
         elsewhere.path() + "/x.png", {}},
        {"a dialog of no kind is left alone", DialogStartFolder::Unset, "Gala.png", "Gala.png", key + "/Gala.png"},
        {"PNG exports kept their folder", DialogStartFolder::Pictures, "Gala.png", exports + "/Gala.png", {}},
    };
    // The proposal is the start folder joined with the given name. The first PNG export proposes
    // pictures/Gala.png, and saving to exports makes the next one exports/Mariage.png. A cancel
    // keeps it, no name proposes the folder alone, and an Unset dialog passes the bare name
    // through.
    for (const auto& step : steps) {
        SaveDialogOptions options;
        options.startIn = step.kind;
        options.defaultPath = step.given;
        QFuture<QString> saved = dialogs.save(options);
        EXPECT_EQ(backend->lastSave.defaultPath, step.proposed) << step.name;
        backend->answerSave(step.answer);
        ASSERT_TRUE(waitFor(saved)) << step.name;
    }

    // Opening pictures does not move where exports go, nor the reverse.
    OpenDialogOptions pictures;
    pictures.startIn = DialogStartFolder::Pictures;
    // Though saves went to exports, this open starts in the pictures folder, because saves and
    // opens keep separate memories.
    QFuture<QStringList> opened = dialogs.open(pictures);
    EXPECT_EQ(backend->lastOpen.defaultPath, PlatformPaths::pictures());
    backend->answerOpen({key + "/photo.jpg"});
    ASSERT_TRUE(waitFor(opened));
    SaveDialogOptions png;
    png.defaultPath = "Gala.png";
    png.startIn = DialogStartFolder::Pictures;
    QFuture<QString> saved = dialogs.save(png);
    // The open's pick in key did not move the export folder.
    EXPECT_EQ(backend->lastSave.defaultPath, exports + "/Gala.png");
    backend->answerSave({});
    ASSERT_TRUE(waitFor(saved));
}

TEST(DialogStartFolder, FallsBackToDocumentsThenHome)
{
    ScratchRoot root;
    // Pictures falls back through documents to home; each mkpath below moves the answer one step
    // up.
    EXPECT_EQ(dialogStartFolder(DialogStartFolder::Pictures, {}), PlatformPaths::home())
        << "no user folder exists yet";
    ASSERT_TRUE(QDir().mkpath(PlatformPaths::documents()));
    EXPECT_EQ(dialogStartFolder(DialogStartFolder::Pictures, {}), PlatformPaths::documents());
    EXPECT_EQ(dialogStartFolder(DialogStartFolder::Documents, {}), PlatformPaths::documents());
    ASSERT_TRUE(QDir().mkpath(PlatformPaths::pictures()));
    EXPECT_EQ(dialogStartFolder(DialogStartFolder::Pictures, {}), PlatformPaths::pictures());
    // A remembered folder that does not exist is ignored in favour of the user folder.
    EXPECT_EQ(dialogStartFolder(DialogStartFolder::Pictures, root.path() + "/gone"), PlatformPaths::pictures());
}
