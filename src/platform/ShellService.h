#pragma once

#include "config/CapabilitySet.h"
#include "platform/CommandGate.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace vellumo {

// What the shell service hands to the desktop; tests record it instead.
class DesktopLauncher
{
public:
    virtual ~DesktopLauncher() = default;
    // Opens a link with the user's default application.
    virtual bool openUrl(const QUrl& url) = 0;
    // Starts `program` with `arguments` as a list, never through a shell.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
};

class SystemDesktopLauncher : public DesktopLauncher
{
public:
    bool openUrl(const QUrl& url) override;
    bool startDetached(const QString& program, const QStringList& arguments) override;
};

// How the file explorer is started for the program name "explorer": on
// Windows "explorer.exe" with the arguments ("/select,<path>" split so that
// the path keeps its spaces), elsewhere the desktop opens the folder (the
// file's folder for "/select,<path>").
struct ExplorerLaunch
{
    QString program; // empty: open `folder` instead
    QStringList arguments;
    QUrl folder;
};
ExplorerLaunch explorerLaunch(const QString& command, const QStringList& arguments, bool windows);

// Opens links and runs the programs of the capability set.
class ShellService
{
public:
    ShellService(std::shared_ptr<const CapabilitySet> capabilities, std::shared_ptr<DesktopLauncher> launcher,
        QString window = QString::fromLatin1(CapabilitySet::MAIN_WINDOW));

    // Only https, http, mailto and tel links that match the shell's target
    // pattern; others throw ServiceError (TargetNotAllowed).
    void open(const QString& target) const;
    // Only a program named in the scope ("explorer"); another name throws
    // "Scoped command <name> not found", whatever its path.
    void execute(const QString& program, const QStringList& arguments) const;

private:
    CommandGate m_gate;
    std::shared_ptr<DesktopLauncher> m_launcher;
};

} // namespace vellumo
