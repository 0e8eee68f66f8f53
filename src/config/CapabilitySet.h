#pragma once

#include "config/ConfigRecord.h"
#include "config/PathScope.h"
#include "config/UrlPattern.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace vellumo {

// A program the shell service may run.
struct ProgramEntry
{
    QString name;    // what callers ask for ("explorer")
    QString command; // what runs ("explorer.exe")
    bool anyArguments = false;
};

// One entry of a scope: a path entry ("$APPDATA/**"), a URL entry or a program.
using ScopeEntry = std::variant<QString, UrlPattern, ProgramEntry>;

struct Scope
{
    std::vector<ScopeEntry> allow;
    std::vector<ScopeEntry> deny;
};

enum class GrantContext { Local, Remote };

// One permission of a command for the windows whose label matches the
// pattern (a glob), optionally limited by a command scope.
struct CommandGrant
{
    QString windowPattern = QStringLiteral("main");
    GrantContext context = GrantContext::Local;
    std::optional<int> scopeId;
};

// What a granted command may touch: its grants' command scopes and its
// service's global scope, merged.
struct CommandScope
{
    QStringList allowedPaths;
    QStringList deniedPaths;
    std::vector<UrlPattern> allowedUrls;
    std::vector<UrlPattern> deniedUrls;
    std::vector<ProgramEntry> programs;

    PathScope pathScope(const ScopeVariables& variables, PathStyle style = nativePathStyle()) const;
    // A URL is allowed when an allowed entry matches and no denied one does.
    bool allowsUrl(const QUrl& url) const;
};

// Which service commands a window may call and what they may touch. Built
// once at start; only the file-access grants of native dialogs (kept apart,
// by the platform layer) widen it at run time.
class CapabilitySet
{
public:
    static constexpr const char* MAIN_WINDOW = "main";
    // What the shell's "open" accepts.
    static constexpr const char* SHELL_OPEN_PATTERN = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

    // The program's permissions, with the URL scope built from `config`'s endpoints.
    static CapabilitySet production(const ConfigRecord& config);
    // Grants nothing.
    static CapabilitySet denyAll();

    // "plugin:" + service + "|" + command.
    static QString commandKey(const QString& service, const QString& command);
    // The program's own commands ("fermeture_retenue", "quitter_vellumo")
    // are outside the set: they need no permission.
    static bool isOwnCommand(const QString& name);

    // True for an own command, or a key with a local grant matching `window`.
    bool allows(const QString& window, const QString& key) const;
    // The merged scope of the command for `window`; throws
    // ServiceError::commandNotAllowed when no grant matches.
    CommandScope authorize(const QString& window, const QString& service, const QString& command) const;

    // Building and reading the tables.
    void grant(const QString& key, CommandGrant grant);
    void denyCommand(const QString& key);
    void setCommandScope(int id, Scope scope);
    void setGlobalScope(const QString& service, Scope scope);

    QStringList commandKeys() const { return m_order; }
    std::vector<CommandGrant> grants(const QString& key) const;
    std::optional<Scope> commandScope(int id) const;
    std::optional<Scope> globalScope(const QString& service) const;

private:
    std::vector<const CommandGrant*> matchingGrants(const QString& window, const QString& key) const;

    QHash<QString, std::vector<CommandGrant>> m_allowed;
    QStringList m_order;
    QStringList m_denied;
    std::map<int, Scope> m_commandScopes;
    std::map<QString, Scope> m_globalScopes;
};

} // namespace vellumo
