/*
 * Checks the static lookups of LspServerRegistry: from a path to its extension and server, and
 * from a project type to its list of servers. Both tests compare inputs with fixed results, which
 * pins the registered servers, their order and the fallbacks for input that matches nothing.
 */
#include "services/lsp/lsp_server_registry.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

QStringList serverIds(const QList<LspServerConfig>& servers)
{
    QStringList list;
    for (const LspServerConfig& server : servers)
        list.append(server.id);
    return list;
}

} // namespace

TEST(LspServerRegistry, ExtensionsAndTheServerOfAPath)
{
    struct Case {
        const char* path;
        const char* extension;
        std::optional<QString> server;
    };
    // Extensions come out trimmed and in lower case. The text after the last dot is taken even
    // across a folder separator, so "config.d/README" gives "d/readme", which no server handles; a
    // path ending in a dot gives an empty extension.
    const QList<Case> cases{
        {"lib/Main.DART", "dart", "dart"},
        {"Makefile", "", std::nullopt},
        {"dir/file.", "", std::nullopt},
        {"", "", std::nullopt},
        {"C:\\src\\app.TSX", "tsx", "typescript"},
        {"config.d/README", "d/readme", std::nullopt},
        {" web/index.htm ", "htm", "html"},
        {"notes.md", "md", std::nullopt},
        {"styles/site.scss", "scss", "css"},
        {"pubspec.yml", "yml", "yaml"},
        {"tsconfig.json", "json", "json"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LspServerRegistry::extensionForPath(c.path), QString::fromUtf8(c.extension)) << c.path;
        const std::optional<LspServerConfig> server = LspServerRegistry::configForPath(c.path);
        // Comparing optionals makes a missing server and an unexpected one fail alike.
        EXPECT_EQ(server ? std::optional<QString>(server->id) : std::nullopt, c.server) << c.path;
    }
}

TEST(LspServerRegistry, LanguageIdsAndTheServersOfEachProjectType)
{
    const LspServerConfig typescript = *LspServerRegistry::configForPath("a.ts");
    EXPECT_EQ(typescript.displayName, "TypeScript Language Server");
    // One server covers several language ids, picked by extension; one it does not handle, such as
    // "css", gives "plaintext".
    EXPECT_EQ(typescript.languageIdForExtension("jsx"), "javascriptreact");
    EXPECT_EQ(typescript.languageIdForExtension("tsx"), "typescriptreact");
    EXPECT_EQ(typescript.languageIdForExtension("cjs"), "javascript");
    EXPECT_EQ(typescript.languageIdForExtension("css"), "plaintext");
    EXPECT_EQ(serverIds(LspServerRegistry::all()), (QStringList{"dart", "typescript", "html", "css", "json", "yaml"}));

    // A missing, empty or unknown project type falls back to this list. Order matters, since whole
    // lists are compared.
    const QStringList flutter{"dart", "json", "yaml"};
    const QStringList web{"typescript", "html", "css", "json"};
    for (const std::optional<QString>& type :
         {std::optional<QString>(), std::optional<QString>(""), std::optional<QString>("flutter_app"),
          std::optional<QString>("flutter_game"), std::optional<QString>("unknown")})
        EXPECT_EQ(serverIds(LspServerRegistry::serversForProjectType(type)), flutter) << type.value_or("<none>").toStdString();
    for (const char* type : {"web_basic", "web_premium", "web_scroll"})
        EXPECT_EQ(serverIds(LspServerRegistry::serversForProjectType(QString(type))), web) << type;
}
