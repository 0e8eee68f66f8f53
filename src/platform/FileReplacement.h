#pragma once

// How the program replaces a file without ever leaving half of one: the
// content goes to a temporary file beside the target, reaches the disk, and
// only then takes the target's place through a rename. A failure at any step
// removes the temporary and leaves the target as it was (the same bytes, or
// absent when it was absent); a process killed in the middle leaves the
// target as it was and a stray temporary, which the next start sweeps from
// the program's own folders.
//
// A temporary is named after its target: "<target>.tmp", or
// "<target>.<8 hex digits>.tmp" for writes of one target that may run at
// once (the catalogue's downloads).

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

namespace vellumo {

class FileSystemService;

enum class TemporaryName {
    Sibling, // "<target>.tmp"
    Unique,  // "<target>.<8 hex digits>.tmp"
};

// How a replacement reached its target.
enum class Replaced {
    ThroughTemporary,
    // The file scope refused the temporary's name (a file granted alone):
    // the target was written in place.
    Directly,
};

struct ReplaceOptions
{
    TemporaryName name = TemporaryName::Sibling;
    // Told before the target is written in place; a warning is logged
    // without it.
    std::function<void(const std::exception& refusal)> writingDirectly;
    // Told when a temporary could not be removed after a failure; a warning
    // is logged without it.
    std::function<void(const QString& temporary, const std::exception& why)> notRemoved;
};

// The temporary a replacement of `target` writes first.
QString temporaryPathFor(const QString& target, TemporaryName name);

// The name of the file a temporary stands for: "a.png" for "a.png.tmp" and
// for "a.png.0f3c9a21.tmp". Nothing for a name that is not one of the
// program's temporaries (no ".tmp" at its end, or no target with an
// extension before it: "notes.tmp").
std::optional<QString> temporaryTarget(const QString& fileName);

// Whether a failure is the file scope refusing a path ("forbidden path").
bool isPathRefusal(const std::exception& error);

namespace detail {
void warnWritingDirectly(const QString& path, const std::exception& refusal);
void warnTemporaryLeft(const QString& temporary, const std::exception& why);

// Removes a temporary after a failure; one that is still there is told.
template <class Files>
void removeTemporary(const Files& files, const QString& temporary, const ReplaceOptions& options)
{
    try {
        files.remove(temporary);
        return;
    } catch (const std::exception& why) {
        bool left = true;
        try {
            left = files.exists(temporary);
        } catch (const std::exception&) {
        }
        if (!left)
            return;
        if (options.notRemoved)
            options.notRemoved(temporary, why);
        else
            warnTemporaryLeft(temporary, why);
    }
}
} // namespace detail

// Replaces the file at `path` through a temporary, over any file layer that
// offers rename(from, to) (replacing the target in one step), remove(path)
// and exists(path), each throwing on failure: the file service, the project
// store's files. `write(file)` writes the whole content to `file`, replacing
// it and reaching the disk before it returns (once to the temporary, or, when
// the scope refuses that name, once to the target itself). Throws the
// failure that stopped it, the target then untouched. The target's folder
// must exist.
template <class Files, class Write>
Replaced replaceThroughTemporaryWith(
    const Files& files, const QString& path, const Write& write, const ReplaceOptions& options = {})
{
    const QString temporary = temporaryPathFor(path, options.name);
    try {
        write(temporary);
    } catch (const std::exception& e) {
        if (!isPathRefusal(e)) {
            detail::removeTemporary(files, temporary, options);
            throw;
        }
        // The scope allows the target but not a file beside it: the file is
        // written in place, as it was before temporaries, rather than not at
        // all.
        if (options.writingDirectly)
            options.writingDirectly(e);
        else
            detail::warnWritingDirectly(path, e);
        write(path);
        return Replaced::Directly;
    }
    try {
        files.rename(temporary, path);
    } catch (const std::exception&) {
        detail::removeTemporary(files, temporary, options);
        throw;
    }
    return Replaced::ThroughTemporary;
}

// The same with `bytes`, through the layer's writeFile(path, bytes).
template <class Files>
Replaced replaceThroughTemporary(
    const Files& files, const QString& path, const QByteArray& bytes, const ReplaceOptions& options = {})
{
    return replaceThroughTemporaryWith(
        files, path, [&files, &bytes](const QString& file) { files.writeFile(file, bytes); }, options);
}

// A folder of the program's own where a killed process may have left
// temporaries.
struct TemporaryFolder
{
    QString path;
    // Its subfolders too (the catalogue's mirror).
    bool recursive = false;
    // Only temporaries of targets ending so (".vlmo"); any when empty. A
    // folder the user chose, such as the projects folder, may hold other
    // programs' files.
    QStringList targetSuffixes;
};

// Removes from `folder` the temporaries last written before `before` (left
// by an earlier run: a write of this run is never swept), and nothing else;
// answers how many. A folder that cannot be read is passed over and a
// temporary that cannot be removed logged; nothing is thrown.
int sweepTemporaries(const FileSystemService& files, const TemporaryFolder& folder, const QDateTime& before);

} // namespace vellumo
