/*
 * Shows open and save dialogs through a backend after checking the dialog commands, picks a
 * starting folder from the last choice for each kind or the user's standard folders, and grants
 * the chosen paths file access. The last-choice maps sit behind shared pointers so the completion
 * lambdas can update them after the call has returned.
 */
#include "platform/DialogService.h"

#include "config/ServiceError.h"
#include "core/Futures.h"
#include "platform/PlatformPaths.h"

#include <QDir>
#include <QFileInfo>

namespace vellumo {

QString dialogStartFolder(DialogStartFolder kind, const QString& lastPick)
{
    // An empty path is never a folder, so a kind never chosen before falls through to the standard
    // folders.
    const auto isFolder = [](const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); };
    if (isFolder(lastPick))
        return lastPick;
    if (kind == DialogStartFolder::Pictures && isFolder(PlatformPaths::pictures()))
        return PlatformPaths::pictures();
    if (isFolder(PlatformPaths::documents()))
        return PlatformPaths::documents();
    // Home is the last fallback and is not checked.
    return PlatformPaths::home();
}

DialogService::DialogService(std::shared_ptr<const CapabilitySet> capabilities,
    std::shared_ptr<FileAccessGrants> grants, std::shared_ptr<FileDialogBackend> backend, QString window)
    : m_gate(std::move(capabilities), QStringLiteral("dialog"), std::move(window))
    , m_grants(std::move(grants))
    , m_backend(std::move(backend))
    , m_lastPicks(std::make_shared<std::map<DialogStartFolder, QString>>())
    , m_lastSaves(std::make_shared<std::map<DialogStartFolder, QString>>())
{
}

QFuture<QStringList> DialogService::open(const OpenDialogOptions& options)
{
    // A refusal comes back as a failed future rather than an exception, so callers handle it on
    // the same path as a failed dialog.
    try {
        m_gate.require(QStringLiteral("open"));
    } catch (const ServiceError& e) {
        return failedFuture<QStringList>(e);
    }
    const bool directory = options.directory;
    const DialogStartFolder kind = options.startIn;
    OpenDialogOptions shown = options;
    // An explicit default path wins; operator[] inserts an empty entry for a kind never chosen,
    // which dialogStartFolder skips.
    if (kind != DialogStartFolder::Unset && shown.defaultPath.isEmpty())
        shown.defaultPath = dialogStartFolder(kind, (*m_lastPicks)[kind]);
    return mapFuture(m_backend->open(shown),
        [grants = m_grants, lastPicks = m_lastPicks, directory, kind](QStringList paths) {
            if (kind != DialogStartFolder::Unset && !paths.isEmpty())
                (*lastPicks)[kind] = directory ? paths.front() : QFileInfo(paths.front()).absolutePath();
            if (grants) {
                for (const QString& p : paths) {
                    if (directory)
                        grants->grantFolder(p);
                    else
                        grants->grantFile(p);
                }
            }
            return paths;
        });
}

QFuture<QString> DialogService::save(const SaveDialogOptions& options)
{
    try {
        m_gate.require(QStringLiteral("save"));
    } catch (const ServiceError& e) {
        return failedFuture<QString>(e);
    }
    const DialogStartFolder kind = options.startIn;
    SaveDialogOptions shown = options;
    // A relative default path is a file name put inside the start folder, e.g. "doc.pdf" becomes
    // folder/doc.pdf; an absolute one is kept.
    if (kind != DialogStartFolder::Unset && QDir::isRelativePath(shown.defaultPath)) {
        const QString folder = dialogStartFolder(kind, (*m_lastSaves)[kind]);
        shown.defaultPath = shown.defaultPath.isEmpty() ? folder : QDir(folder).filePath(shown.defaultPath);
    }
    return mapFuture(m_backend->save(shown), [grants = m_grants, lastSaves = m_lastSaves, kind](QString path) {
        // An empty path records nothing and grants nothing.
        if (kind != DialogStartFolder::Unset && !path.isEmpty())
            (*lastSaves)[kind] = QFileInfo(path).absolutePath();
        if (grants && !path.isEmpty())
            grants->grantFile(path);
        return path;
    });
}

} // namespace vellumo
