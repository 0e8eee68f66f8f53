/*
 * Tests ShellService with a RecordingLauncher in place of the desktop, so each allowed call leaves
 * a record and each refused one leaves none. open admits only the link forms the production
 * capability set lists. execute runs only the scoped name "explorer". explorerLaunch turns its
 * arguments into either a program with an argument list or a folder URL, depending on its last
 * flag.
 */
#include "platform/ShellService.h"
#include "PlatformTestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Stands in for the desktop: it records each URL and each program start and reports success, so a
// test can count what reached the launcher.
struct RecordingLauncher : DesktopLauncher
{
    QList<QUrl> opened;
    QList<QPair<QString, QStringList>> started;
    bool openUrl(const QUrl& url) override
    {
        opened.append(url);
        return true;
    }
    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        started.append({program, arguments});
        return true;
    }
};

class ShellServiceTest : public ::testing::Test
{
protected:
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    ShellService shell{std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults())), launcher};
};

} // namespace

TEST_F(ShellServiceTest, OpensOnlyWebMailAndPhoneLinks)
{
    struct Case
    {
        const char* target;
        bool allowed;
    };
    const Case cases[] = {
        {"https://vellumo.example/aide", true},
        {"http://vellumo.example/", true},
        {"mailto:support@vellumo.example", true},
        {"tel:0102030405", true},
        {"HTTPS://vellumo.example/", false}, // the pattern is case-sensitive
        {"https://", false},
        {"https://-evil", false},
        {"https://a b.example/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://files.example/x", false},
        {"vellumo://open?project=1", false},
        {"C:\\Windows\\System32\\calc.exe", false},
        {"", false},
    };
    // Every refused case must fail as TargetNotAllowed, not with some other error.
    for (const Case& c : cases) {
        const auto error = errorOf([&] { shell.open(c.target); });
        EXPECT_EQ(!error.has_value(), c.allowed) << c.target;
        if (error) {
            EXPECT_EQ(error->kind(), ServiceError::Kind::TargetNotAllowed) << c.target;
        }
    }
    // The table allows four cases, so exactly four URLs reach the launcher, in table order.
    ASSERT_EQ(launcher->opened.size(), 4);
    EXPECT_EQ(launcher->opened[0], QUrl("https://vellumo.example/aide"));
    EXPECT_TRUE(launcher->started.isEmpty());
}

TEST_F(ShellServiceTest, RunsOnlyTheExplorer)
{
    // The scope matches the program name exactly. A path, the .exe suffix, a capital letter or an
    // empty name all give the same not-found message.
    for (const char* program : {"explorer.exe", "C:\\Windows\\explorer.exe", "/usr/bin/explorer", "cmd", "Explorer", ""}) {
        const auto error = errorOf([&] { shell.execute(program, {"/tmp"}); });
        ASSERT_TRUE(error.has_value()) << program;
        EXPECT_EQ(error->message(), QString("Scoped command ") + program + " not found");
    }
    EXPECT_TRUE(launcher->opened.isEmpty() && launcher->started.isEmpty());

    shell.execute("explorer", {"/select,/home/ana/Documents/Vellumo/projects/a b.vlmo"});
    shell.execute("explorer", {"/home/ana/Documents/Vellumo/projects"});
#ifdef Q_OS_WIN
    ASSERT_EQ(launcher->started.size(), 2);
#else
    ASSERT_EQ(launcher->opened.size(), 2);
    EXPECT_EQ(launcher->opened[0], QUrl::fromLocalFile("/home/ana/Documents/Vellumo/projects"));
    EXPECT_EQ(launcher->opened[1], QUrl::fromLocalFile("/home/ana/Documents/Vellumo/projects"));
#endif
}

TEST(ExplorerLaunch, ArgumentsStayAList)
{
    // On Windows the path after "/select," becomes its own argument, so that
    // spaces and quotes in it reach explorer.exe intact.
    const ExplorerLaunch select =
        explorerLaunch("explorer.exe", {"/select,C:/Users/Ana/Mes projets/a\"b.vlmo"}, true);
    EXPECT_EQ(select.program, "explorer.exe");
    EXPECT_EQ(select.arguments, QStringList({"/select,", "C:\\Users\\Ana\\Mes projets\\a\"b.vlmo"}));
    const ExplorerLaunch folder = explorerLaunch("explorer.exe", {"C:\\Users\\Ana & co"}, true);
    EXPECT_EQ(folder.arguments, QStringList({"C:\\Users\\Ana & co"}));

    // Elsewhere the desktop shows the folder.
    const ExplorerLaunch desktop = explorerLaunch("explorer.exe", {"/select,/home/ana/x; rm -rf ~.vlmo"}, false);
    EXPECT_TRUE(desktop.program.isEmpty());
    EXPECT_EQ(desktop.folder, QUrl::fromLocalFile("/home/ana"));
    // With no argument at all, the home folder is shown.
    EXPECT_EQ(explorerLaunch("explorer.exe", {}, false).folder, QUrl::fromLocalFile(QDir::homePath()));
}
