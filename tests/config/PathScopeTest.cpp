/*
 * Checks path confinement: lexical normalisation of absolute Posix and Windows paths, production
 * file scopes resolved against a given set of user folders, case-insensitive Windows matching, and
 * the pattern rules for variables, denials, single files and folders. ".." is resolved on the text
 * before any scope compares path components.
 */
#include "config/CapabilitySet.h"
#include "config/PathScope.h"

#include <gtest/gtest.h>

using namespace vellumo;

// A ".." above the root is dropped, so "/../../etc/passwd" becomes "/etc/passwd". "." and empty
// segments vanish, and a trailing slash is removed except on the root. On Posix, relative, empty
// and drive-letter inputs are refused.
TEST(PathScope, NormalisesLexically)
{
    struct Case
    {
        PathStyle style;
        const char* in;
        const char* out; // nullptr: refused
    };
    // In the Windows rows the drive letter is upper-cased and backslashes become slashes, and
    // "C:/../.." stops at "C:/". In a UNC path ".." stops at the share, so server/share/a/../../b
    // keeps "//server/share/b". A drive-relative path, a path with no drive, a server without a
    // share and ".." as the server are all refused.
    const Case cases[] = {
        {PathStyle::Posix, "/a/b/../c/./d//e/", "/a/c/d/e"},
        {PathStyle::Posix, "/../../etc/passwd", "/etc/passwd"},
        {PathStyle::Posix, "/", "/"},
        {PathStyle::Posix, "/a/..", "/"},
        {PathStyle::Posix, "relative/x", nullptr},
        {PathStyle::Posix, "", nullptr},
        {PathStyle::Posix, "C:/x", nullptr},
        {PathStyle::Posix, "/a\\b", "/a\\b"}, // an ordinary character here
        {PathStyle::Windows, "c:\\Users\\u\\..\\..\\Windows\\", "C:/Windows"},
        {PathStyle::Windows, "C:/../..", "C:/"},
        {PathStyle::Windows, "\\\\server\\share\\a\\..\\..\\b", "//server/share/b"},
        {PathStyle::Windows, "C:relative", nullptr},
        {PathStyle::Windows, "/no/drive", nullptr},
        {PathStyle::Windows, "//server", nullptr},
        {PathStyle::Windows, "//../share/x", nullptr},
    };
    for (const Case& c : cases) {
        const auto got = normaliseAbsolutePath(QString::fromUtf8(c.in), c.style);
        if (c.out)
            EXPECT_EQ(got, QString::fromUtf8(c.out)) << c.in;
        else
            EXPECT_FALSE(got.has_value()) << c.in;
    }
    // A path containing a NUL character is refused.
    EXPECT_FALSE(normaliseAbsolutePath(QStringLiteral("/a") + QChar(u'\0') + "b", PathStyle::Posix).has_value());
}

TEST(PathScope, ProductionScopesOverTheUserFolders)
{
    // The temp folder lies outside home, while documents and application data lie inside it.
    ScopeVariables v;
    v.home = "/u";
    v.document = "/u/Documents";
    v.appData = "/u/AppData/com.kestrane.vellumo";
    v.desktop = "/u/Desktop";
    v.download = "/u/Downloads";
    v.picture = "/u/Pictures";
    v.temp = "/tmp/x";
    const CapabilitySet set = CapabilitySet::production(ConfigRecord::defaults());
    const PathScope readText = set.authorize("main", "fs", "read_text_file").pathScope(v, PathStyle::Posix);
    const PathScope writeFile = set.authorize("main", "fs", "write_file").pathScope(v, PathStyle::Posix);
    const PathScope remove = set.authorize("main", "fs", "remove").pathScope(v, PathStyle::Posix);

    struct Case
    {
        const PathScope* scope;
        const char* path;
        bool allowed;
    };
    // "/u" and "/tmp/x" pass because the global scope lists each folder as well as its contents.
    // "/u/Documents/../.profile" normalises to "/u/.profile", which is inside home. The AppData
    // path with three ".." climbs to "/etc/passwd" and is refused.
    const Case cases[] = {
        {&readText, "/u", true},
        {&readText, "/u/notes.txt", true},
        {&readText, "/u/Documents/Vellumo/projects/a.vlmo", true},
        {&readText, "/tmp/x", true},
        {&readText, "/tmp/x/deep/er/file", true},
        {&readText, "/tmp/xy", false}, // a sibling sharing the folder's name as a prefix
        {&readText, "/tmp", false},
        {&readText, "/etc/passwd", false},
        {&readText, "/u/AppData/com.kestrane.vellumo/../../../etc/passwd", false},
        {&readText, "/u/Documents/../../etc/x", false},
        {&readText, "/u/Documents/../.profile", true}, // still inside the home folder
        {&readText, "u/relative", false},
        {&writeFile, "/u/AppData/com.kestrane.vellumo/Vellumo/thumbnails/a.png", true},
        {&remove, "/u/Documents/Vellumo/projects/a.vlmo", true},
        {&remove, "/u/anything/else", true}, // the global scope covers the home folder
        {&remove, "/srv/other-drive/a.vlmo", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.scope->allows(QString::fromUtf8(c.path)), c.allowed) << c.path;

    // Outside the home folder, only the command scope of write_file opens $APPDATA.
    v.appData = "/var/appdata";
    const PathScope writeFile2 = set.authorize("main", "fs", "write_file").pathScope(v, PathStyle::Posix);
    const PathScope writeText2 = set.authorize("main", "fs", "write_text_file").pathScope(v, PathStyle::Posix);
    EXPECT_TRUE(writeFile2.allows("/var/appdata/telemetry/events.jsonl"));
    // write_text_file has only the global folders, and none of them holds /var/appdata.
    EXPECT_FALSE(writeText2.allows("/var/appdata/telemetry/events.jsonl"));
    EXPECT_FALSE(writeFile2.allows("/var/appdata")); // "/**" is the content, not the folder
}

// On Windows, case is ignored and both separators are accepted. ".." is resolved before matching,
// so Ana\..\Bob lands outside the scope, and another drive never matches.
TEST(PathScope, WindowsPathsCompareWithoutCase)
{
    ScopeVariables v;
    v.home = "C:\\Users\\Ana";
    PathScope scope({"$HOME/**"}, {}, v, PathStyle::Windows);
    EXPECT_TRUE(scope.allows("c:/users/ana/Documents/x.vlmo"));
    EXPECT_TRUE(scope.allows("C:\\USERS\\ANA\\x"));
    EXPECT_FALSE(scope.allows("C:\\Users\\Ana\\..\\Bob\\x"));
    EXPECT_FALSE(scope.allows("D:\\Users\\Ana\\x"));
}

// Here $DOCUMENT is left unset, and a wildcard inside a name such as "*.png" gives no pattern
// either.
TEST(PathScope, PatternsAndDenials)
{
    ScopeVariables v;
    v.home = "/u";
    // An unknown or unset variable never matches anything.
    EXPECT_FALSE(PathPattern::resolve("$NOWHERE/**", v, PathStyle::Posix).has_value());
    EXPECT_FALSE(PathPattern::resolve("$DOCUMENT/**", v, PathStyle::Posix).has_value());
    EXPECT_FALSE(PathPattern::resolve("$HOME/*.png", v, PathStyle::Posix).has_value());

    // A denial wins over an allowance and is checked after normalisation, so the route into secret
    // through ".." is still refused.
    PathScope scope({"$HOME/**"}, {"$HOME/secret/**"}, v, PathStyle::Posix);
    EXPECT_TRUE(scope.allows("/u/a"));
    EXPECT_FALSE(scope.allows("/u/secret/key"));
    EXPECT_FALSE(scope.allows("/u/a/../secret/key"));

    // A denial that cannot be placed denies everything rather than nothing.
    PathScope unplaced({"$HOME/**"}, {"$NOWHERE/**"}, v, PathStyle::Posix);
    EXPECT_FALSE(unplaced.allows("/u/a"));

    // A file entry is that file only: its ".tmp" sibling is another file.
    const auto file = PathPattern::file("/elsewhere/p.vlmo", PathStyle::Posix);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->matches("/elsewhere/p.vlmo"));
    EXPECT_FALSE(file->matches("/elsewhere/p.vlmo.tmp"));
    EXPECT_FALSE(file->matches("/elsewhere/p.vlmo/x"));
    // A folder entry matches the folder itself and anything below it, and it accepts a trailing
    // slash. A sibling such as "dir2" that shares its name as a prefix does not match.
    const auto folder = PathPattern::folder("/elsewhere/dir/", PathStyle::Posix);
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->matches("/elsewhere/dir"));
    EXPECT_TRUE(folder->matches("/elsewhere/dir/a/b"));
    EXPECT_FALSE(folder->matches("/elsewhere/dir2"));
}
