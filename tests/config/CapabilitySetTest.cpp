/*
 * Checks the command permission table: the production set built from the default configuration,
 * the deny-all set, commands that bypass the table, and the file, URL and program scopes that
 * authorize returns for each granted command. A refusal surfaces as a ServiceError of kind
 * CommandNotAllowed whose message names the full "plugin:service|command" key.
 */
#include "config/ApplicationContext.h"
#include "config/CapabilitySet.h"
#include "config/ServiceError.h"

#include <gtest/gtest.h>

using namespace vellumo;

namespace {

// Returns the refusal message, or an empty string when authorize does not throw. Comparing against
// an expected message therefore also fails when the command is allowed, and the kind check runs on
// every refusal.
QString refusal(const CapabilitySet& set, const QString& window, const QString& service, const QString& command)
{
    try {
        set.authorize(window, service, command);
    } catch (const ServiceError& e) {
        EXPECT_EQ(e.kind(), ServiceError::Kind::CommandNotAllowed);
        return e.message();
    }
    return {};
}

} // namespace

// Each of the 145 keys is granted to window "main" only, in the local context. A command missing
// from the table (window set_size) and a granted command asked for by another window (settings)
// get the same refusal message.
TEST(CapabilitySet, ProductionGrantsItsCommandsToMainOnly)
{
    const CapabilitySet set = CapabilitySet::production(ConfigRecord::defaults());
    const QStringList keys = set.commandKeys();
    EXPECT_EQ(keys.size(), 145);
    for (const QString& key : keys) {
        EXPECT_TRUE(key.startsWith("plugin:")) << key.toStdString();
        EXPECT_TRUE(set.allows("main", key)) << key.toStdString();
        EXPECT_FALSE(set.allows("other", key)) << key.toStdString();
        for (const CommandGrant& g : set.grants(key))
            EXPECT_EQ(g.context, GrantContext::Local);
    }
    EXPECT_TRUE(set.allows("main", "plugin:window|set_title"));
    EXPECT_EQ(refusal(set, "main", "window", "set_size"), "Command plugin:window|set_size not allowed by ACL");
    EXPECT_EQ(refusal(set, "settings", "window", "set_title"), "Command plugin:window|set_title not allowed by ACL");
}

// These two commands pass even the deny-all set, and neither appears among the production keys, so
// they never go through the table.
TEST(CapabilitySet, OwnCommandsNeedNoPermission)
{
    const CapabilitySet none = CapabilitySet::denyAll();
    const CapabilitySet production = CapabilitySet::production(ConfigRecord::defaults());
    for (const char* own : {"fermeture_retenue", "quitter_vellumo"}) {
        EXPECT_TRUE(CapabilitySet::isOwnCommand(own));
        EXPECT_TRUE(none.allows("main", own));
        for (const QString& key : production.commandKeys())
            EXPECT_FALSE(key.contains(own));
    }
    EXPECT_FALSE(CapabilitySet::isOwnCommand("plugin:process|restart"));
}

TEST(CapabilitySet, DenyAllRefusesEveryServiceCommand)
{
    const CapabilitySet none = CapabilitySet::denyAll();
    for (const QString& key : CapabilitySet::production(ConfigRecord::defaults()).commandKeys()) {
        // Keys have the form "plugin:<service>|<command>", and mid(7) skips the 7-character
        // "plugin:" prefix. For example, "plugin:window|set_title" gives service "window" and
        // command "set_title".
        const QString service = key.mid(7, key.indexOf('|') - 7);
        const QString command = key.mid(key.indexOf('|') + 1);
        EXPECT_EQ(refusal(none, "main", service, command), "Command " + key + " not allowed by ACL");
    }
}

TEST(CapabilitySet, CommandsGetTheirScopesAndTheGlobalFileScope)
{
    const CapabilitySet set = CapabilitySet::production(ConfigRecord::defaults());
    QStringList global;
    // Each variable contributes the folder itself and everything under it, and the pair is pushed
    // twice. The expected list keeps these duplicates in order, so the comparison is exact, with
    // no deduplication. Command-specific entries come before the global ones.
    for (const char* v : {"$HOME", "$DOCUMENT", "$DESKTOP", "$DOWNLOAD", "$PICTURE", "$TEMP"})
        global << v << QString(v) + "/**" << v << QString(v) + "/**";
    const QStringList vellumoAndAppData = {"$DOCUMENT/Vellumo/**", "$APPDATA/**"};
    struct Case
    {
        const char* service;
        const char* command;
        QStringList paths;
        int urls;
        int programs;
    };
    const Case cases[] = {
        {"fs", "read_text_file", global, 0, 0},
        {"fs", "write_text_file", global, 0, 0},
        {"fs", "write_file", vellumoAndAppData + global, 0, 0},
        {"fs", "read_file", vellumoAndAppData + global, 0, 0},
        {"fs", "mkdir", vellumoAndAppData + global, 0, 0},
        {"fs", "remove",
            QStringList{"$APPDATA/Vellumo/catalogue/collections/**", "$APPDATA/Vellumo/catalogue-collections/**",
                "$DOCUMENT/Vellumo/projects/**", "$DOCUMENT/Vellumo/mes-elements/**", "$DOCUMENT/Vellumo/fonts/**"}
                + global,
            0, 0},
        {"http", "fetch", {}, 9, 0},
        {"http", "fetch_cancel", {}, 0, 0},
        {"shell", "execute", {}, 0, 1},
        {"shell", "open", {}, 0, 0},
        {"os", "platform", {}, 0, 0},
    };
    // No command here has denied paths or URLs. Only http fetch has URLs (9 of them), and only
    // shell execute has a program.
    for (const Case& c : cases) {
        const CommandScope scope = set.authorize("main", c.service, c.command);
        EXPECT_EQ(scope.allowedPaths, c.paths) << c.command;
        EXPECT_EQ(int(scope.allowedUrls.size()), c.urls) << c.command;
        EXPECT_EQ(int(scope.programs.size()), c.programs) << c.command;
        EXPECT_TRUE(scope.deniedPaths.isEmpty() && scope.deniedUrls.empty());
    }
    // The single execute entry launches explorer.exe with any arguments.
    const ProgramEntry explorer = set.authorize("main", "shell", "execute").programs.front();
    EXPECT_EQ(explorer.name, "explorer");
    EXPECT_EQ(explorer.command, "explorer.exe");
    EXPECT_TRUE(explorer.anyArguments);
}

TEST(CapabilitySet, ContextCarriesTheProductionSet)
{
    // Built with an empty environment, the context holds the same 145-key production set.
    const ApplicationContext context = construire_contexte(EmbeddedResources(), QProcessEnvironment());
    ASSERT_TRUE(context.capabilities);
    EXPECT_EQ(context.capabilities->commandKeys().size(), 145);
}
