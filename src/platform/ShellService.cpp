/*
 * Lets the interface open links and run listed programs through a DesktopLauncher. open() accepts
 * a target only when it matches the capability set's pattern, parses in strict mode and uses http,
 * https, mailto or tel. execute() finds the program by name in the scope the gate returns and
 * starts its command. An "explorer" call becomes a Windows argument list, or elsewhere a folder
 * URL opened by the desktop. Each failure throws a ServiceError.
 */
#include "platform/ShellService.h"

#include "config/ServiceError.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace vellumo {

namespace {

const QLatin1String SELECT_PREFIX("/select,");

} // namespace

bool SystemDesktopLauncher::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

bool SystemDesktopLauncher::startDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

ExplorerLaunch explorerLaunch(const QString& command, const QStringList& arguments, bool windows)
{
    ExplorerLaunch launch;
    if (windows) {
        launch.program = command;
        for (const QString& arg : arguments) {
            if (arg.startsWith(SELECT_PREFIX, Qt::CaseInsensitive) && arg.size() > SELECT_PREFIX.size()) {
                // "/select,C:/a/b.txt" becomes two arguments, "/select," and "C:\a\b.txt"; a bare
                // "/select," stays one argument, unchanged.
                launch.arguments << arg.left(SELECT_PREFIX.size())
                                 << arg.mid(SELECT_PREFIX.size()).replace(QLatin1Char('/'), QLatin1Char('\\'));
            } else {
                launch.arguments << arg;
            }
        }
        return launch;
    }
    QString folder = QDir::homePath();
    if (!arguments.isEmpty()) {
        const QString& first = arguments.front();
        if (first.startsWith(SELECT_PREFIX, Qt::CaseInsensitive))
            folder = QFileInfo(first.mid(SELECT_PREFIX.size())).absolutePath();
        else
            folder = first;
    }
    launch.folder = QUrl::fromLocalFile(folder);
    return launch;
}

ShellService::ShellService(
    std::shared_ptr<const CapabilitySet> capabilities, std::shared_ptr<DesktopLauncher> launcher, QString window)
    : m_gate(std::move(capabilities), QStringLiteral("shell"), std::move(window))
    , m_launcher(std::move(launcher))
{
}

void ShellService::open(const QString& target) const
{
    m_gate.require(QStringLiteral("open"));
    static const QRegularExpression pattern(QString::fromLatin1(CapabilitySet::SHELL_OPEN_PATTERN));
    const QUrl url(target, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool schemeOk = scheme == QLatin1String("https") || scheme == QLatin1String("http")
        || scheme == QLatin1String("mailto") || scheme == QLatin1String("tel");
    if (!pattern.match(target).hasMatch() || !url.isValid() || !schemeOk)
        throw ServiceError(ServiceError::Kind::TargetNotAllowed, QStringLiteral("link not allowed: ") + target);
    if (!m_launcher->openUrl(url))
        throw ServiceError(ServiceError::Kind::Io, QStringLiteral("cannot open ") + target);
}

void ShellService::execute(const QString& program, const QStringList& arguments) const
{
    const CommandScope scope = m_gate.require(QStringLiteral("execute"));
    const ProgramEntry* entry = nullptr;
    for (const ProgramEntry& p : scope.programs)
        if (p.name == program)
            entry = &p;
    // An entry without anyArguments accepts only an empty argument list; either refusal throws as
    // if the program were unknown.
    if (!entry || (!entry->anyArguments && !arguments.isEmpty()))
        throw ServiceError::programNotFound(program);
#ifdef Q_OS_WIN
    const bool windows = true;
#else
    const bool windows = false;
#endif
    const ExplorerLaunch launch = entry->name == QLatin1String("explorer")
        ? explorerLaunch(entry->command, arguments, windows)
        : ExplorerLaunch{entry->command, arguments, {}};
    // An empty program means a folder URL to open, as explorerLaunch gives off Windows; otherwise
    // the command starts detached.
    const bool started = launch.program.isEmpty() ? m_launcher->openUrl(launch.folder)
                                                  : m_launcher->startDetached(launch.program, launch.arguments);
    if (!started)
        throw ServiceError(ServiceError::Kind::Io, QStringLiteral("cannot run ") + program);
}

} // namespace vellumo
