#pragma once
// The project's MCP server configuration: ".cursor/mcp.json", then "mcp.json"
// (a later file's server replaces an earlier one of the same name). A file
// reaches the agent only once the user trusted its exact content for this
// project (ProjectTrustStore); until then it counts as absent.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

struct CursorProjectConfig {
    QVariantMap mcpServers;
    QStringList settingSources;
};

struct CursorProjectConfigFile {
    QString path;
    QString digest;
};

class GetStorageHelper;

namespace CursorProjectConfigHelper {
CursorProjectConfig loadSync(GetStorageHelper& storage, const QString& projectRoot);
QCoro::Task<CursorProjectConfig> load(GetStorageHelper& storage, QString projectRoot);
// The configuration files present, with the digest a consent is recorded for.
QList<CursorProjectConfigFile> configFiles(const QString& projectRoot);
// The key under which the project's answers are kept: its canonical folder.
QString trustKey(const QString& projectRoot);
} // namespace CursorProjectConfigHelper
