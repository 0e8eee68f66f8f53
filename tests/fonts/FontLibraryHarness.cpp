/*
 * Builds the test harness's font library on the program's real services. A test can point both
 * Google Fonts servers at a fake server and mark fonts-folder files as impossible to remove. The
 * constructor's initializer list runs in the members' declaration order, each service taking the
 * ones built before it. The library comes last and holds pointers to the harness's own HTTP client
 * and font set. The helpers put files where the library looks for them: Downloads for dialog
 * choices, the default fonts folder for stored fonts.
 */
#include "FontLibraryHarness.h"

#include "platform/PlatformPaths.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

namespace vellumo::test {

namespace {

// An empty server leaves the environment without the two variables, so the record takes its
// defaults; otherwise the style-sheet and font-file addresses both point at the same server.
ConfigRecord configFor(const QString& googleServer)
{
    QProcessEnvironment env;
    if (!googleServer.isEmpty()) {
        env.insert(ConfigRecord::GOOGLE_FONTS_CSS_URL_VARIABLE, googleServer);
        env.insert(ConfigRecord::GOOGLE_FONTS_FILES_URL_VARIABLE, googleServer);
    }
    return ConfigRecord::fromEnvironment(env);
}

std::shared_ptr<const CapabilitySet> capabilitiesFor(const ConfigRecord& config, const QStringList& lockedFiles)
{
    // The production set is adjusted rather than replaced, so every other command keeps its normal
    // scope.
    CapabilitySet set = CapabilitySet::production(config);
    // The scope of the file service's "remove".
    constexpr int removeScope = 6;
    // With no scope yet for remove, start from an empty one and only add denials.
    Scope scope = set.commandScope(removeScope).value_or(Scope{});
    // Each locked name becomes a denied path in the fonts folder, e.g. "locked.ttf" gives
    // "$DOCUMENT/Vellumo/fonts/locked.ttf", so removing that file fails while other files go.
    for (const QString& name : lockedFiles)
        scope.deny.emplace_back(QStringLiteral("$DOCUMENT/Vellumo/fonts/") + name);
    set.setCommandScope(removeScope, scope);
    return std::make_shared<const CapabilitySet>(std::move(set));
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Creates the missing folders before the last "/" first; for "folder.ttf/inside.ttf" that
    // makes a directory named "folder.ttf".
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    // A file that cannot be opened is skipped without any error.
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

FontLibrary::Options optionsFor(const ConfigRecord& config)
{
    FontLibrary::Options options = FontLibrary::Options::fromConfig(config);
    // Bounds each Google request to 5000 ms, below the ten-second waits the tests use.
    options.google.requestTimeoutMs = 5000;
    return options;
}

} // namespace

FontLibraryHarness::FontLibraryHarness(Setup setup)
    : config(configFor(setup.googleServer))
    , capabilities(capabilitiesFor(config, setup.lockedFiles))
    , grants(std::make_shared<FileAccessGrants>())
    , files(std::make_shared<const FileSystemService>(capabilities, grants, PlatformPaths::scopeVariables()))
    , assets(std::make_shared<const AssetFiles>(config, PlatformPaths::scopeVariables()))
    , store(std::make_shared<const FontLibraryService>(files))
    , http(capabilities)
    , library({store, files, assets, &http, &faces}, optionsFor(config))
{
}

QString FontLibraryHarness::folder()
{
    // Static and taken from the font library service, so two harnesses in one test share the same
    // folder.
    return FontLibraryService::defaultFolder();
}

QString FontLibraryHarness::chosenFile(const QString& name, const QByteArray& bytes) const
{
    const QString path = PlatformPaths::downloads() + QLatin1Char('/') + name;
    writeFile(path, bytes);
    // Records the path in the grants the file service was built with, as a file-dialog choice
    // would.
    grants->grantFile(path);
    return path;
}

void FontLibraryHarness::storedFile(const QString& name, const QByteArray& bytes) const
{
    writeFile(folder() + QLatin1Char('/') + name, bytes);
}

QStringList FontLibraryHarness::folderNames()
{
    // Folders are listed too, so a directory named like a font shows up; the result is sorted by
    // name.
    return QDir(folder()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace vellumo::test
