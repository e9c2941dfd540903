/*
 * Holds the fixed table of language servers and finds those that fit a project type or a file
 * path. Both searches walk all() in table order; configForPath first reduces the path with
 * extensionForPath to the lower-case form that the table uses.
 */
#include "services/lsp/lsp_server_registry.h"

#include "model/project/project_type.h"

// The lookup is exact, so the extension must be lower case and without a dot, as extensionForPath
// returns it.
QString LspServerConfig::languageIdForExtension(const QString& extension) const
{
    return languageIds.value(extension, QStringLiteral("plaintext"));
}

// The list is built on the first call and kept until the program ends, so callers may hold on to
// the reference.
const QList<LspServerConfig>& LspServerRegistry::all()
{
    static const QList<LspServerConfig> list{
        {"dart", "Dart Analysis Server", {"dart"}, {{"dart", "dart"}}},
        {"typescript",
         "TypeScript Language Server",
         {"ts", "tsx", "js", "jsx", "mts", "cts", "mjs", "cjs"},
         {{"ts", "typescript"},
          {"mts", "typescript"},
          {"cts", "typescript"},
          {"tsx", "typescriptreact"},
          {"js", "javascript"},
          {"mjs", "javascript"},
          {"cjs", "javascript"},
          {"jsx", "javascriptreact"}}},
        {"html", "HTML Language Server", {"html", "htm"}, {{"html", "html"}, {"htm", "html"}}},
        {"css", "CSS Language Server", {"css", "scss", "less"}, {{"css", "css"}, {"scss", "scss"}, {"less", "less"}}},
        {"json", "JSON Language Server", {"json"}, {{"json", "json"}}},
        {"yaml", "YAML Language Server", {"yaml", "yml"}, {{"yaml", "yaml"}, {"yml", "yaml"}}},
    };
    return list;
}

QList<LspServerConfig> LspServerRegistry::serversForProjectType(const std::optional<QString>& projectTypeId)
{
    const bool flutter = ProjectType::fromId(projectTypeId.value_or(QString())).isFlutter;
    // These lists only select. For Flutter the result is dart, json, yaml, which is the table's
    // order and not the one written here.
    const QStringList wanted = flutter ? QStringList{"dart", "yaml", "json"}
                                       : QStringList{"typescript", "html", "css", "json"};
    QList<LspServerConfig> servers;
    for (const LspServerConfig& server : all())
        if (wanted.contains(server.id))
            servers.append(server);
    return servers;
}

QString LspServerRegistry::extensionForPath(const QString& path)
{
    // With this clean-up "C:\app\Main.TS " gives "ts". A leading dot counts as well, so
    // ".gitignore" gives "gitignore".
    const QString normalised = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).trimmed();
    const qsizetype dot = normalised.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == normalised.size() - 1)
        return {};
    return normalised.mid(dot + 1).toLower();
}

std::optional<LspServerConfig> LspServerRegistry::configForPath(const QString& path)
{
    const QString extension = extensionForPath(path);
    if (extension.isEmpty())
        return std::nullopt;
    for (const auto& server : all())
        if (server.extensions.contains(extension))
            return server;
    return std::nullopt;
}
