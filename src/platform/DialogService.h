#pragma once

#include "config/CapabilitySet.h"
#include "platform/CommandGate.h"
#include "platform/FileAccessGrants.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace vellumo {

struct DialogFilter
{
    QString name;
    QStringList extensions; // without the dot: {"vlmo", "vlmdoc"}
};

// The user's folder an open dialog starts in when the caller gives no path
// and nothing of that kind was picked yet in this run.
enum class DialogStartFolder { Unset, Pictures, Documents };

struct OpenDialogOptions
{
    QString title;
    QString defaultPath;
    std::vector<DialogFilter> filters;
    bool multiple = false;
    bool directory = false;
    // With no defaultPath: start where the last pick of this kind was made,
    // else in this user folder. Unset leaves the choice to the dialog.
    DialogStartFolder startIn = DialogStartFolder::Unset;
};

// The folder a dialog of `kind` starts in: the folder of `lastPick` while it
// exists, else the kind's user folder, else Documents, else the home folder.
QString dialogStartFolder(DialogStartFolder kind, const QString& lastPick);

struct SaveDialogOptions
{
    QString title;
    QString defaultPath;
    std::vector<DialogFilter> filters;
};

// Shows the dialogs (shell/QtFileDialogBackend draws Qt's). Both calls return at once; the future ends when the user
// closes the dialog, with the chosen paths (empty when cancelled).
class FileDialogBackend
{
public:
    virtual ~FileDialogBackend() = default;
    virtual QFuture<QStringList> open(const OpenDialogOptions& options) = 0;
    virtual QFuture<QString> save(const SaveDialogOptions& options) = 0;
};

// The native dialogs of the capability set: what the user picks joins the
// file scope (a folder with its content, a file alone) and is kept for the
// next start. A refused command ends the future with
// "Command … not allowed by ACL".
class DialogService
{
public:
    DialogService(std::shared_ptr<const CapabilitySet> capabilities, std::shared_ptr<FileAccessGrants> grants,
        std::shared_ptr<FileDialogBackend> backend, QString window = QString::fromLatin1(CapabilitySet::MAIN_WINDOW));

    QFuture<QStringList> open(const OpenDialogOptions& options);
    // Empty when cancelled.
    QFuture<QString> save(const SaveDialogOptions& options);

private:
    CommandGate m_gate;
    std::shared_ptr<FileAccessGrants> m_grants;
    std::shared_ptr<FileDialogBackend> m_backend;
    // The folder of the last pick of each kind, for this run.
    std::shared_ptr<std::map<DialogStartFolder, QString>> m_lastPicks;
};

} // namespace vellumo
