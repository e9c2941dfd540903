#include "services/lsp/lsp_server_registry.h"

#include <QHash>

QString LspServerConfig::languageIdForExtension(const QString& extension) const
{
    static const QHash<QString, QString> ids{
        {"dart", "dart"},         {"ts", "typescript"},       {"mts", "typescript"}, {"cts", "typescript"},
        {"tsx", "typescriptreact"}, {"js", "javascript"},     {"mjs", "javascript"}, {"cjs", "javascript"},
        {"jsx", "javascriptreact"}, {"html", "html"},         {"htm", "html"},       {"css", "css"},
        {"scss", "scss"},         {"less", "less"},           {"json", "json"},      {"yaml", "yaml"},
        {"yml", "yaml"},
    };
    if (!extensions.contains(extension))
        return QStringLiteral("plaintext");
    return ids.value(extension, QStringLiteral("plaintext"));
}

const QList<LspServerConfig>& LspServerRegistry::servers()
{
    static const QList<LspServerConfig> list{
        {"dart", {"dart"}},
        {"typescript", {"ts", "tsx", "js", "jsx", "mts", "cts", "mjs", "cjs"}},
        {"html", {"html", "htm"}},
        {"css", {"css", "scss", "less"}},
        {"json", {"json"}},
        {"yaml", {"yaml", "yml"}},
    };
    return list;
}

QString LspServerRegistry::extensionForPath(const QString& path)
{
    const QString normalised = path.trimmed().replace(QLatin1Char('\\'), QLatin1Char('/'));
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
    for (const auto& server : servers())
        if (server.extensions.contains(extension))
            return server;
    return std::nullopt;
}
