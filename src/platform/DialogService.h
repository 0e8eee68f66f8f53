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

// The user's folder a dialog starts in when the caller gives no folder and
// nothing of that kind was picked yet in this run. Without one, Qt's dialog
// would start in the process's working folder. Project files start in
// Documents too, but keep their last folder apart from other documents
// (fonts).
enum class DialogStartFolder { Unset, Pictures, Documents, Projects };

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
    // A proposed file: a name alone ("Gala.png") or a full path.
    QString defaultPath;
    std::vector<DialogFilter> filters;
    // A defaultPath that is not absolute is proposed in the folder where the
    // last save of this kind was made, else in this user folder. Saves keep
    // their own folder apart from opens: exports go somewhere else than the
    // pictures they were made from. Unset leaves the choice to the dialog.
    DialogStartFolder startIn = DialogStartFolder::Unset;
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
    // The folder of the last pick of each kind, for this run: files
    // opened, and files saved.
    std::shared_ptr<std::map<DialogStartFolder, QString>> m_lastPicks;
    std::shared_ptr<std::map<DialogStartFolder, QString>> m_lastSaves;
};

} // namespace vellumo
