/*
 * Tests for ProjectThumbnails, which stores a project's PNG in the app-data thumbnails folder and
 * records its path in the projects table. They also cover copying a thumbnail to a duplicate and
 * moving thumbnails out of the former documents folder. Each test builds on the StoreTest fixture.
 * saveProject creates the rows, the shared `files` layer counts file operations or makes them
 * fail, and `column` reads back thumbnail_path. The expected paths are built from the fixture's
 * `folder` and `former`, so the assertions follow any change to either location.
 */
#include "StoreTestSupport.h"

#include "database/Database.h"
#include "platform/PlatformPaths.h"
#include "projects/ProjectThumbnails.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Members are built after the StoreTest base, so `files` already exists when `thumbnails` takes
// it. Faults set on `files` therefore reach every thumbnail write and move.
class ProjectThumbnailsTest : public StoreTest
{
protected:
    ProjectThumbnails thumbnails{files, StoreFolders::platform()};
    // `folder` is where thumbnails go now; `former` is the old location under documents that
    // migration empties.
    QString folder = PlatformPaths::appData() + "/Vellumo/thumbnails";
    QString former = PlatformPaths::documents() + "/Vellumo/projects/thumbnails";
};

} // namespace

TEST_F(ProjectThumbnailsTest, SavingReplacesTheProjectsOneThumbnail)
{
    saveProject("p1", "A", "A.vlmo");
    // Saving twice for the same project must overwrite p1.png rather than add a file. The
    // entryList check after the loop proves that only one file is left.
    for (const QByteArray& png : {QByteArray("PNG-1"), QByteArray("PNG-2")}) {
        EXPECT_EQ(thumbnails.saveThumbnail(db(), "p1", png), folder + "/p1.png");
        EXPECT_EQ(contentOf(folder + "/p1.png"), png);
        EXPECT_EQ(column("p1", "thumbnail_path").toText(), folder + "/p1.png");
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({"p1.png"}));
}

TEST_F(ProjectThumbnailsTest, IdsThatAreNotFileNamesNameNoThumbnail)
{
    // Each id either climbs out of the folder, holds a separator for one platform or the other, or
    // is empty.
    for (const QString& id : {QString("../../x"), QString(".."), QString("a/b"), QString("a\\b"), QString()}) {
        EXPECT_THROW(thumbnails.saveThumbnail(db(), id, "PNG"), ProjectStoreError) << id.toStdString();
        EXPECT_THROW(thumbnails.copyProjectThumbnail(db(), "p1", id), ProjectStoreError) << id.toStdString();
        // Using a bad id as the source answers nullopt instead of throwing.
        EXPECT_EQ(thumbnails.copyProjectThumbnail(db(), id, "p1"), std::nullopt);
    }
    EXPECT_FALSE(fileExists(PlatformPaths::appData() + "/x.png"));
    // Zero writes shows the id was refused before any file was touched, so "../../x" could not
    // land a file outside the folder.
    EXPECT_EQ(files->count(FileOp::Write), 0);
}

TEST_F(ProjectThumbnailsTest, ADuplicateGetsItsOwnCopy)
{
    saveProject("src", "A", "A.vlmo");
    saveProject("dup", "B", "B.vlmo");
    // While src has no thumbnail, copying answers nullopt and leaves dup's column null.
    EXPECT_EQ(thumbnails.copyProjectThumbnail(db(), "src", "dup"), std::nullopt);
    EXPECT_TRUE(column("dup", "thumbnail_path").isNull());

    thumbnails.saveThumbnail(db(), "src", "PNG-src");
    // The copy gets dup's own file name and bytes, and src's file stays where it was.
    EXPECT_EQ(thumbnails.copyProjectThumbnail(db(), "src", "dup"), folder + "/dup.png");
    EXPECT_EQ(contentOf(folder + "/dup.png"), "PNG-src");
    EXPECT_EQ(contentOf(folder + "/src.png"), "PNG-src");
    EXPECT_EQ(column("dup", "thumbnail_path").toText(), folder + "/dup.png");
}

TEST_F(ProjectThumbnailsTest, FormerThumbnailsMoveOnce)
{
    // With no former folder at all, migration counts nothing.
    EXPECT_EQ(thumbnails.migrateThumbnails(db()), 0); // no former folder

    // Saves a project, then overwrites its thumbnail_path directly in SQL to stand for a record
    // made with the old layout.
    const auto project = [&](const char* id, const QString& thumb) {
        saveProject(id, id, QString(id) + ".vlmo");
        db().exec("UPDATE projects SET thumbnail_path = ? WHERE id = ?", {thumb, id});
    };
    // Recorded directly in the former folder: moved and re-pointed.
    scratch.writeFile(former + "/a.png", "A");
    project("a", former + "/a.png");
    // In a subfolder of the former folder: left alone.
    scratch.writeFile(former + "/sub/b.png", "B");
    project("b", former + "/sub/b.png");
    // Elsewhere: left alone.
    scratch.writeFile(PlatformPaths::pictures() + "/c.png", "C");
    project("c", PlatformPaths::pictures() + "/c.png");
    // Recorded, but a thumbnail of that name is already in the new folder:
    // neither is replaced.
    scratch.writeFile(former + "/d.png", "D-old");
    scratch.writeFile(folder + "/d.png", "D-new");
    project("d", former + "/d.png");
    // Not recorded anywhere.
    scratch.writeFile(former + "/orphan.PNG", "O");
    scratch.writeFile(former + "/notes.txt", "N");

    LogCapture log;
    // The count of 3 is a, d and the unrecorded orphan.PNG; the upper-case extension still counts.
    // notes.txt and sub/b.png stay behind.
    EXPECT_EQ(thumbnails.migrateThumbnails(db()), 3);
    EXPECT_EQ(log.count("[Vellumo:Thumbnail] 3 miniature(s) déplacée(s) vers AppData."), 1);

    EXPECT_EQ(column("a", "thumbnail_path").toText(), folder + "/a.png");
    EXPECT_EQ(contentOf(folder + "/a.png"), "A");
    EXPECT_EQ(column("b", "thumbnail_path").toText(), former + "/sub/b.png");
    EXPECT_EQ(column("c", "thumbnail_path").toText(), PlatformPaths::pictures() + "/c.png");
    EXPECT_TRUE(fileExists(PlatformPaths::pictures() + "/c.png"));
    // The name d.png is taken in the new folder, so the moved file becomes d-2.png and the
    // existing one keeps "D-new".
    EXPECT_EQ(column("d", "thumbnail_path").toText(), folder + "/d-2.png");
    EXPECT_EQ(contentOf(folder + "/d.png"), "D-new");
    EXPECT_EQ(contentOf(folder + "/d-2.png"), "D-old");
    EXPECT_EQ(contentOf(folder + "/orphan.PNG"), "O");
    // The former folder still holds files, so it stays.
    EXPECT_EQ(QDir(former).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"notes.txt", "sub"}));

    // Once empty, it goes, and a later start finds nothing to do.
    QFile::remove(former + "/notes.txt");
    QDir(former + "/sub").removeRecursively();
    // Once the former folder is empty, the next run deletes it and counts 0. The run after that
    // finds no folder and also counts 0.
    EXPECT_EQ(thumbnails.migrateThumbnails(db()), 0);
    EXPECT_FALSE(fileExists(former));
    EXPECT_EQ(thumbnails.migrateThumbnails(db()), 0);
}

TEST_F(ProjectThumbnailsTest, AThumbnailThatCannotMoveStaysRecordedWhereItIs)
{
    saveProject("a", "A", "A.vlmo");
    scratch.writeFile(former + "/a.png", "A");
    db().exec("UPDATE projects SET thumbnail_path = ? WHERE id = 'a'", {former + "/a.png"});
    // RenameNoReplace and Copy both throw, so the move fails whichever of them it uses. The record
    // and the old file must stay untouched.
    files->fault = [](FileOp op, const QString&, const QString&) {
        if (op == FileOp::RenameNoReplace || op == FileOp::Copy)
            throw ioFailure("locked");
    };
    EXPECT_EQ(thumbnails.migrateThumbnails(db()), 0);
    EXPECT_EQ(column("a", "thumbnail_path").toText(), former + "/a.png");
    EXPECT_EQ(contentOf(former + "/a.png"), "A");
}
