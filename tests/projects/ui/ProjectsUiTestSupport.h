/*
 * Gives widget tests a shown window (from WindowFixture) over a real project library: a
 * LibraryThread, a FaultyFiles layer wrapped around the service-backed store files, and a
 * ProjectService built over both. SetUp turns off synchronous database writes before any test
 * step. The helpers save, trash and register projects through the service, or run raw SQL on the
 * library thread, and each one waits on its future while the event loop turns. The members are
 * initialized in declaration order, so files and library exist before projets takes them in its
 * initializer.
 */
#pragma once

// A shown window over a real project library: the library thread, the file
// service (with faults on demand) and the project service in a scratch root.

#include "StoreTestSupport.h"
#include "support/WindowFixture.h"

#include "database/Database.h"
#include "database/LibraryThread.h"
#include "database/SettingKeys.h"
#include "platform/PlatformPaths.h"
#include "projects/ProjectDialogs.h"
#include "projects/ProjectService.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace vellumo::test {

// Reads thumbnails the way the asset scope does, without the scope.
inline QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened throws with its path, so a bad thumbnail path fails the load
    // instead of yielding empty bytes.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("not found: " + path.toStdString());
    return file.readAll();
}

class ProjectsUiTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // Skips the sync to disk on each commit, which only speeds up the many small writes tests
        // make; durability is not under test here.
        wait(library.runStore([](Database& db) { db.exec(QStringLiteral("PRAGMA synchronous = OFF")); }));
    }

    template <class T>
    T wait(QFuture<T> future)
    {
        // Spins the event loop for up to 10 s, so work that posts back to the GUI thread can
        // finish; on timeout the expectation fails but the call below still blocks.
        EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 10000));
        if constexpr (std::is_void_v<T>)
            future.waitForFinished();
        else
            return future.result();
    }

    static QString projectsDir() { return PlatformPaths::documents() + "/Vellumo/projects"; }
    static QString trashDir() { return PlatformPaths::documents() + "/Vellumo/trash"; }

    // A project saved at `folder`/`name`.vlmo and registered in the library.
    QString saveProject(const std::string& id, const std::string& name, QString folder = {})
    {
        // With no folder given, the project goes into the library's own projects folder.
        if (folder.isEmpty())
            folder = projectsDir();
        QDir().mkpath(folder);
        // The name is used as the file name as it is, so accents and spaces reach the path
        // untouched.
        const QString path = folder + '/' + QString::fromStdString(name) + ".vlmo";
        wait(projets.sauvegarderProjet(projectFile(id, name), path));
        return path;
    }
    void trash(const std::string& id, const std::string& name)
    {
        saveProject(id, name);
        // Trashing is by id, so it relies on the id just saved.
        wait(projets.mettreALaCorbeille(QString::fromStdString(id)));
    }
    void exec(const QString& sql, const std::vector<SqlValue>& values = {})
    {
        // Captures by copy because the lambda runs on the library thread.
        wait(library.runStore([=](Database& db) { db.exec(sql, values); }));
    }
    void setProjectsDir(const QString& folder)
    {
        // INSERT OR REPLACE lets a test change the folder more than once.
        exec(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)"),
            {QString::fromLatin1(SETTING_PROJECTS_DIRECTORY), folder});
    }

    std::shared_ptr<const CapabilitySet> capabilities =
        std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults()));
    std::shared_ptr<FileAccessGrants> grants = std::make_shared<FileAccessGrants>();
    // Tests set its fault hook to make chosen operations throw, and read its call counts to prove
    // which file operations ran.
    std::shared_ptr<FaultyFiles> files = std::make_shared<FaultyFiles>(std::make_shared<ServiceStoreFiles>(
        std::make_shared<const FileSystemService>(capabilities, grants, PlatformPaths::scopeVariables())));
    LibraryThread library;
    ProjectService projets {library, files, StoreFolders::platform(), nullptr};
};

} // namespace vellumo::test
