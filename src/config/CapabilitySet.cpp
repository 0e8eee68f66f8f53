/*
 * Builds and queries the command permission tables. production() walks the fixed main-window
 * table, granting each command to window "main" with its row's scope id, then fills the numbered
 * command scopes and the fs global scope. At call time authorize() takes the grants whose window
 * pattern matches and merges each referenced command scope once, then the service's global scope,
 * into a CommandScope that the services consult. allows() makes the same lookup without building
 * the scope. A denied key overrides every grant.
 */
#include "config/CapabilitySet.h"

#include "config/ServiceError.h"

#include <QRegularExpression>

namespace vellumo {

namespace {

// One row of the table: a service, its commands, and the command scope shared by all of them; no
// id means the commands carry no command scope of their own.
struct ServiceCommands
{
    const char* service;
    std::vector<const char*> commands;
    std::optional<int> scopeId;
};

// The commands of window "main", by service, with the command scope of each group.
const std::vector<ServiceCommands>& mainWindowCommands()
{
    // A function-local static, built on the first call and shared afterwards. A service may appear
    // in several rows so that its commands get different scopes, e.g. fs "read_file" uses scope 4
    // while fs "mkdir" uses scope 5.
    static const std::vector<ServiceCommands> table = {
        {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "version", "framework_version"}, {}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}, {}},
        {"image", {"from_bytes", "from_path", "new", "rgba", "size"}, {}},
        {"menu",
            {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
                "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                "set_text", "text"},
            {}},
        {"tray",
            {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
                "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
            {}},
        {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}, {}},
        {"resources", {"close"}, {}},
        {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}, {}},
        {"window",
            {"available_monitors", "close", "current_monitor", "cursor_position", "destroy", "get_all_windows",
                "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
                "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
                "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position",
                "outer_size", "primary_monitor", "scale_factor", "set_title", "theme", "title"},
            {}},
        {"deep-link", {"get_current"}, {}},
        {"dialog", {"ask", "confirm", "message", "open", "save"}, {}},
        {"fs",
            {"copy_file", "create", "exists", "fstat", "ftruncate", "lstat", "read", "read_dir", "read_text_file",
                "read_text_file_lines", "read_text_file_lines_next", "rename", "seek", "stat", "truncate", "unwatch",
                "watch", "write_text_file"},
            {}},
        {"fs", {"open", "write", "write_file"}, 3},
        {"fs", {"read_file"}, 4},
        {"fs", {"mkdir"}, 5},
        {"fs", {"remove"}, 6},
        {"http", {"fetch"}, 2},
        {"http", {"fetch_cancel", "fetch_cancel_body", "fetch_read_body", "fetch_send"}, {}},
        {"os", {"arch", "exe_extension", "family", "hostname", "locale", "os_type", "platform", "version"}, {}},
        {"process", {"restart"}, {}},
        {"shell", {"execute"}, 1},
        {"shell", {"open"}, {}},
        {"sql", {"close", "execute", "load", "select"}, {}},
        {"updater", {"check", "download", "download_and_install", "install"}, {}},
    };
    return table;
}

Scope pathScope(std::initializer_list<const char*> entries)
{
    Scope s;
    for (const char* e : entries)
        s.allow.emplace_back(QString::fromLatin1(e));
    return s;
}

// A literal that fails to parse throws ConfigError, which stops context building.
UrlPattern urlEntry(const QString& text)
{
    auto p = UrlPattern::parse(text);
    if (!p)
        throw ConfigError("malformed URL entry: " + text.toStdString());
    return *p;
}

// wholeHost is passed straight to UrlPattern::below; a base URL it rejects throws ConfigError
// naming the endpoint.
UrlPattern endpointEntry(const QString& baseUrl, bool wholeHost)
{
    auto p = UrlPattern::below(baseUrl, wholeHost);
    if (!p)
        throw ConfigError("malformed endpoint: " + baseUrl.toStdString());
    return *p;
}

Scope httpScope(const Endpoints& e)
{
    std::vector<UrlPattern> entries = {
        endpointEntry(e.liveEngine, true),
        endpointEntry(e.update, false),
        // The whole catalogue host: its test space sits beside "/prod/".
        endpointEntry(e.catalogue, true),
        urlEntry(QStringLiteral("https://*.s3.fr-par.scw.cloud/**")),
        urlEntry(QStringLiteral("https://*.r2.cloudflarestorage.com/**")),
        endpointEntry(e.cloudApi, false),
        endpointEntry(e.telemetry, false),
        endpointEntry(e.googleFontsCss, true),
        endpointEntry(e.googleFontsFiles, true),
    };
    Scope s;
    QStringList seen;
    // Two endpoints may give the same pattern text, e.g. when overrides point two variables at one
    // server; only the first is kept, and the order of first appearance is preserved.
    for (UrlPattern& p : entries) {
        const QString text = p.text();
        if (seen.contains(text))
            continue;
        seen.append(text);
        s.allow.emplace_back(std::move(p));
    }
    return s;
}

// Appends a scope to out: path and URL entries go to the allowed or denied list according to the
// side they came from; a program entry counts only on the allow side and is dropped from deny.
void merge(CommandScope& out, const Scope& scope)
{
    auto add = [&out](const ScopeEntry& entry, bool allow) {
        if (const auto* path = std::get_if<QString>(&entry))
            (allow ? out.allowedPaths : out.deniedPaths).append(*path);
        else if (const auto* url = std::get_if<UrlPattern>(&entry))
            (allow ? out.allowedUrls : out.deniedUrls).push_back(*url);
        else if (const auto* program = std::get_if<ProgramEntry>(&entry); program && allow)
            out.programs.push_back(*program);
    };
    for (const ScopeEntry& e : scope.allow)
        add(e, true);
    for (const ScopeEntry& e : scope.deny)
        add(e, false);
}

// A pattern with no glob character must equal the window label exactly; otherwise it is turned
// into a regular expression, so "ma*" matches "main".
bool windowMatches(const QString& pattern, const QString& window)
{
    if (!pattern.contains(QLatin1Char('*')) && !pattern.contains(QLatin1Char('?')) && !pattern.contains(QLatin1Char('[')))
        return pattern == window;
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern));
    return re.match(window).hasMatch();
}

} // namespace

PathScope CommandScope::pathScope(const ScopeVariables& variables, PathStyle style) const
{
    return PathScope(allowedPaths, deniedPaths, variables, style);
}

// Denials are checked before allowances, so a URL matched by both is refused; with no allowed
// entry at all, every URL is refused.
bool CommandScope::allowsUrl(const QUrl& url) const
{
    for (const UrlPattern& p : deniedUrls)
        if (p.matches(url))
            return false;
    for (const UrlPattern& p : allowedUrls)
        if (p.matches(url))
            return true;
    return false;
}

CapabilitySet CapabilitySet::production(const ConfigRecord& config)
{
    CapabilitySet set;
    for (const ServiceCommands& group : mainWindowCommands()) {
        // Each command of each row becomes one local grant for window "main"; e.g. fs "open" gets
        // key "plugin:fs|open" and scope id 3.
        for (const char* command : group.commands) {
            CommandGrant g;
            g.windowPattern = QString::fromLatin1(MAIN_WINDOW);
            g.context = GrantContext::Local;
            g.scopeId = group.scopeId;
            set.grant(commandKey(QString::fromLatin1(group.service), QString::fromLatin1(command)), g);
        }
    }

    // Scope 1, used by shell "execute", lets the shell service run only "explorer", mapped to
    // "explorer.exe" with any arguments.
    Scope programs;
    programs.allow.emplace_back(ProgramEntry{QStringLiteral("explorer"), QStringLiteral("explorer.exe"), true});
    set.setCommandScope(1, programs);
    // Scope 2 (http "fetch") is built from the configured endpoints, so endpoint overrides also
    // move what fetch may reach.
    set.setCommandScope(2, httpScope(config.endpoints));
    set.setCommandScope(3, pathScope({"$DOCUMENT/Vellumo/**", "$APPDATA/**"}));
    set.setCommandScope(4, pathScope({"$DOCUMENT/Vellumo/**", "$APPDATA/**"}));
    set.setCommandScope(5, pathScope({"$DOCUMENT/Vellumo/**", "$APPDATA/**"}));
    // Scope 6 (fs "remove") is narrower than scopes 3 to 5: it covers only the listed catalogue
    // and document subfolders.
    set.setCommandScope(6,
        pathScope({"$APPDATA/Vellumo/catalogue/collections/**", "$APPDATA/Vellumo/catalogue-collections/**",
            "$DOCUMENT/Vellumo/projects/**", "$DOCUMENT/Vellumo/mes-elements/**", "$DOCUMENT/Vellumo/fonts/**"}));

    Scope fsGlobal;
    for (const char* variable : {"$HOME", "$DOCUMENT", "$DESKTOP", "$DOWNLOAD", "$PICTURE", "$TEMP"}) {
        for (int twice = 0; twice < 2; ++twice) {
            fsGlobal.allow.emplace_back(QString::fromLatin1(variable));
            fsGlobal.allow.emplace_back(QString::fromLatin1(variable) + QLatin1String("/**"));
        }
    }
    // The fs global scope is merged into every fs command's scope in authorize, whether or not the
    // command carries a scope id.
    set.setGlobalScope(QStringLiteral("fs"), fsGlobal);
    return set;
}

// An empty set: matchingGrants finds no key, so only own commands pass allows().
CapabilitySet CapabilitySet::denyAll()
{
    return {};
}

QString CapabilitySet::commandKey(const QString& service, const QString& command)
{
    return QLatin1String("plugin:") + service + QLatin1Char('|') + command;
}

bool CapabilitySet::isOwnCommand(const QString& name)
{
    return name == QLatin1String("fermeture_retenue") || name == QLatin1String("quitter_vellumo");
}

// Returns pointers into m_allowed's vectors, valid only until the set is changed. A denied key
// yields none whatever its grants, and grants of context Remote never match.
std::vector<const CommandGrant*> CapabilitySet::matchingGrants(const QString& window, const QString& key) const
{
    std::vector<const CommandGrant*> out;
    if (m_denied.contains(key))
        return out;
    const auto it = m_allowed.constFind(key);
    if (it == m_allowed.constEnd())
        return out;
    for (const CommandGrant& g : *it)
        if (g.context == GrantContext::Local && windowMatches(g.windowPattern, window))
            out.push_back(&g);
    return out;
}

bool CapabilitySet::allows(const QString& window, const QString& key) const
{
    // Own commands are checked before any lookup, so they pass even in denyAll() or when their key
    // is denied.
    return isOwnCommand(key) || !matchingGrants(window, key).empty();
}

// Example: window "main" asking fs "write" has one grant with scope 3, so scope 3's entries are
// merged first, then the fs global entries. Each scope id is merged once however many grants name
// it, and an id with no scope set adds nothing.
CommandScope CapabilitySet::authorize(const QString& window, const QString& service, const QString& command) const
{
    const QString key = commandKey(service, command);
    const auto kept = matchingGrants(window, key);
    if (kept.empty())
        throw ServiceError::commandNotAllowed(key);
    CommandScope scope;
    std::vector<int> merged;
    for (const CommandGrant* g : kept) {
        if (!g->scopeId || std::find(merged.begin(), merged.end(), *g->scopeId) != merged.end())
            continue;
        merged.push_back(*g->scopeId);
        const auto it = m_commandScopes.find(*g->scopeId);
        if (it != m_commandScopes.end())
            merge(scope, it->second);
    }
    const auto global = m_globalScopes.find(service);
    if (global != m_globalScopes.end())
        merge(scope, global->second);
    return scope;
}

// m_order records each key the first time it is granted, because QHash iteration order is
// arbitrary; later grants for the same key are appended, not replaced.
void CapabilitySet::grant(const QString& key, CommandGrant grant)
{
    auto it = m_allowed.find(key);
    if (it == m_allowed.end()) {
        m_order.append(key);
        it = m_allowed.insert(key, {});
    }
    it->push_back(std::move(grant));
}

// Keeps the list free of duplicates; a denied key stays refused even if it is granted later.
void CapabilitySet::denyCommand(const QString& key)
{
    if (!m_denied.contains(key))
        m_denied.append(key);
}

// Replaces any earlier scope with the same id.
void CapabilitySet::setCommandScope(int id, Scope scope)
{
    m_commandScopes[id] = std::move(scope);
}

void CapabilitySet::setGlobalScope(const QString& service, Scope scope)
{
    m_globalScopes[service] = std::move(scope);
}

std::vector<CommandGrant> CapabilitySet::grants(const QString& key) const
{
    return m_allowed.value(key);
}

// Returns a copy, so callers cannot change the table through it.
std::optional<Scope> CapabilitySet::commandScope(int id) const
{
    const auto it = m_commandScopes.find(id);
    if (it == m_commandScopes.end())
        return std::nullopt;
    return it->second;
}

std::optional<Scope> CapabilitySet::globalScope(const QString& service) const
{
    const auto it = m_globalScopes.find(service);
    if (it == m_globalScopes.end())
        return std::nullopt;
    return it->second;
}

} // namespace vellumo
