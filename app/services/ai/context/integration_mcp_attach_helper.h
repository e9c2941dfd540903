#pragma once
// The MCP servers and setting sources a project's agent runs get: the
// project's own configuration (only what the user trusted). Project
// integrations add no servers yet.

#include <QString>
#include <QStringList>
#include <QVariantMap>

struct IntegrationMcpSendOptions {
    QVariantMap mcpServers;
    QStringList settingSources;
};

namespace IntegrationMcpAttachHelper {

IntegrationMcpSendOptions projectSendOptions(const QString& projectFolder);
QVariantMap mergedMcpServersForEstimate(const QString& projectRoot);
// 0 without servers; else the tokens of their JSON encoding.
int estimateMcpContextTokens(const QString& projectRoot);

} // namespace IntegrationMcpAttachHelper
