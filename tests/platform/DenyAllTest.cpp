/*
 * Builds every platform service over one capability set from CapabilitySet::denyAll() and calls
 * each entry point from a table of cases. Each case is paired with the ACL command key it should
 * be refused as. errorOf runs a case and returns the ServiceError it raised, and the test checks
 * that error's kind and exact message. A stub backend and two counting callbacks show whether any
 * call still reached the desktop, the dialogs or a quit. A scratch file written before the calls
 * must come out unchanged.
 */
#include "platform/DialogService.h"
#include "platform/FileSystemService.h"
#include "platform/HttpClient.h"
#include "platform/OsInfoService.h"
#include "platform/PlatformPaths.h"
#include "platform/ProcessRelaunch.h"
#include "platform/ShellService.h"
#include "support/ScratchRoot.h"
#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Records whatever reaches the desktop or the dialogs: nothing should.
struct Untouched : DesktopLauncher, FileDialogBackend
{
    // Every override bumps calls and returns a success value, so a call that got through would not
    // fail on the stub; only the count at the end shows it.
    int calls = 0;
    bool openUrl(const QUrl&) override { return ++calls, true; }
    bool startDetached(const QString&, const QStringList&) override { return ++calls, true; }
    QFuture<QStringList> open(const OpenDialogOptions&) override { return ++calls, QFuture<QStringList>(); }
    QFuture<QString> save(const SaveDialogOptions&) override { return ++calls, QFuture<QString>(); }
};

} // namespace

TEST(DenyAll, EveryServiceEntryPointIsRefusedWithTheAclText)
{
    ScratchRoot scratch;
    const auto none = std::make_shared<const CapabilitySet>(CapabilitySet::denyAll());
    const QString inside = PlatformPaths::documents() + "/Vellumo/projects/a.vlmo";
    // The file exists and is readable, so a read or write that got past the ACL would succeed, and
    // the refusal cannot come from a missing file.
    scratch.writeFile(inside, "{}");
    auto grants = std::make_shared<FileAccessGrants>();
    grants->grantFile(inside); // a grant does not open a refused command
    const FileSystemService fs(none, grants, PlatformPaths::scopeVariables());
    auto untouched = std::make_shared<Untouched>();
    const ShellService shell(none, untouched);
    const OsInfoService os(none);
    int quits = 0;
    // The quit callback and the start callback bump the same counter, so any attempt by restart to
    // leave or start a process shows up as quits above zero.
    ProcessRelaunch relaunch(none, [&] { ++quits; }, [&](const QString&, const QStringList&) { return ++quits, true; });
    DialogService dialogs(none, grants, untouched);
    HttpClient http(none);

    struct Case
    {
        const char* key;
        std::function<void()> call;
    };
    // Keys are per ACL command, not per method: rename and renameNoReplace both expect
    // plugin:fs|rename, and readDir and readDirNames both expect plugin:fs|read_dir.
    const std::vector<Case> cases = {
        {"plugin:fs|read_text_file", [&] { fs.readTextFile(inside); }},
        {"plugin:fs|read_file", [&] { fs.readFile(inside); }},
        {"plugin:fs|write_text_file", [&] { fs.writeTextFile(inside, "x"); }},
        {"plugin:fs|write_file", [&] { fs.writeFile(inside, "x"); }},
        {"plugin:fs|rename", [&] { fs.rename(inside, inside + ".b"); }},
        {"plugin:fs|rename", [&] { fs.renameNoReplace(inside, inside + ".b"); }},
        {"plugin:fs|remove", [&] { fs.remove(inside); }},
        {"plugin:fs|copy_file", [&] { fs.copyFile(inside, inside + ".b"); }},
        {"plugin:fs|mkdir", [&] { fs.mkdir(inside + ".d"); }},
        {"plugin:fs|read_dir", [&] { fs.readDir(PlatformPaths::documents()); }},
        {"plugin:fs|read_dir", [&] { fs.readDirNames(PlatformPaths::documents()); }},
        {"plugin:fs|stat", [&] { fs.stat(inside); }},
        {"plugin:fs|exists", [&] { fs.exists(inside); }},
        {"plugin:shell|open", [&] { shell.open("https://vellumo.example/"); }},
        {"plugin:shell|execute", [&] { shell.execute("explorer", {PlatformPaths::documents()}); }},
        {"plugin:os|platform", [&] { os.platform(); }},
        {"plugin:os|version", [&] { os.version(); }},
        {"plugin:os|arch", [&] { os.arch(); }},
        {"plugin:os|family", [&] { os.family(); }},
        {"plugin:os|os_type", [&] { os.osType(); }},
        {"plugin:os|exe_extension", [&] { os.exeExtension(); }},
        {"plugin:os|hostname", [&] { os.hostname(); }},
        {"plugin:os|locale", [&] { os.locale(); }},
        {"plugin:process|restart", [&] { relaunch.restart(); }},
        {"plugin:dialog|open", [&] { dialogs.open({}).waitForFinished(); }},
        {"plugin:dialog|save", [&] { dialogs.save({}).waitForFinished(); }},
        {"plugin:http|fetch",
            [&] {
                HttpRequest r;
                r.url = QUrl("http://127.0.0.1:17420/api/v1/version");
                // Waiting on the result keeps the whole request inside the case, so the refusal is
                // seen whether it comes from fetch itself or through the future.
                http.fetch(r).result().waitForFinished();
            }},
    };
    for (const Case& c : cases) {
        const auto error = errorOf(c.call);
        // ASSERT ends the test at the first case with no error, since the checks below would
        // dereference an empty optional; the key names the command that got through.
        ASSERT_TRUE(error.has_value()) << c.key;
        EXPECT_EQ(error->kind(), ServiceError::Kind::CommandNotAllowed) << c.key;
        EXPECT_EQ(error->message(), QString("Command ") + c.key + " not allowed by ACL");
    }
    EXPECT_EQ(untouched->calls, 0);
    EXPECT_EQ(quits, 0);
    // restart was refused, so no relaunch is left pending either.
    EXPECT_FALSE(relaunch.launchIfRequested());
    QFile f(inside);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "{}"); // nothing written
}
