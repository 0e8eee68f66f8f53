#include "platform/LocalStorage.h"
#include "platform/PlatformPaths.h"
#include "support/ScratchRoot.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vellumo;
using vellumo::test::ScratchRootTest;

namespace {

class LocalStorageTest : public ScratchRootTest
{
protected:
    QString pathIn(const QString& folder) const
    {
        return scratch.path() + QLatin1Char('/') + folder + QStringLiteral("/localstorage.ini");
    }
};

} // namespace

// Each page keeps its own preferences: a store made for one folder never sees
// what a store of another folder holds, writes or removes.
TEST_F(LocalStorageTest, StoresOfTwoFoldersDoNotSeeEachOthersItems)
{
    LocalStorage first(pathIn(QStringLiteral("first")));
    LocalStorage second(pathIn(QStringLiteral("second")));
    const QString key = QStringLiteral("vellumo-theme");

    first.setItem(key, QStringLiteral("light"));
    EXPECT_EQ(first.getItem(key), QStringLiteral("light"));
    EXPECT_EQ(second.getItem(key), std::nullopt);

    second.setItem(key, QStringLiteral("dark"));
    second.setItem(QStringLiteral("vellumo.showPreviews"), QStringLiteral("false"));
    EXPECT_EQ(first.getItem(key), QStringLiteral("light"));
    EXPECT_EQ(first.getItem(QStringLiteral("vellumo.showPreviews")), std::nullopt);

    first.removeItem(key);
    EXPECT_EQ(first.getItem(key), std::nullopt);
    EXPECT_EQ(second.getItem(key), QStringLiteral("dark"));
}

// The program's store is the application-data folder's "localstorage.ini" in
// the format earlier versions wrote, so the preferences a user already has
// are read as before, and a value written lands in the same file.
TEST_F(LocalStorageTest, TheProgramsStoreReadsThePreferencesAlreadyOnDisk)
{
    const QString path = PlatformPaths::appData() + QStringLiteral("/localstorage.ini");
    EXPECT_EQ(LocalStorage::defaultPath(), path);
    scratch.writeFile(path,
        "[General]\n"
        "vellumo-language=de\n"
        "kestrane.elementBrowser.view=favorites\n"
        "kestrane.catalogIndexEtag=\"\\\"catalog.json-v3\\\"\"\n");

    LocalStorage storage(LocalStorage::defaultPath());
    EXPECT_EQ(storage.getItem(QStringLiteral("vellumo-language")), QStringLiteral("de"));
    EXPECT_EQ(storage.getItem(QStringLiteral("kestrane.elementBrowser.view")), QStringLiteral("favorites"));
    EXPECT_EQ(storage.getItem(QStringLiteral("kestrane.catalogIndexEtag")), QStringLiteral("\"catalog.json-v3\""));

    storage.setItem(QStringLiteral("vellumo-theme"), QStringLiteral("light"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_TRUE(written.contains("vellumo-theme=light")) << written.toStdString();
    EXPECT_TRUE(written.contains("vellumo-language=de")) << written.toStdString();
}
