#pragma once
// The MCP servers and setting sources a project's agent runs get.
// Least form until the MCP attachment code lands: no servers; a project's
// settings are its own ("project").

#include <QString>
#include <QStringList>
#include <QVariantMap>

struct IntegrationMcpSendOptions {
    QVariantMap mcpServers;
    QStringList settingSources;
};

namespace IntegrationMcpAttachHelper {

inline IntegrationMcpSendOptions projectSendOptions(const QString& projectFolder)
{
    IntegrationMcpSendOptions options;
    if (!projectFolder.trimmed().isEmpty())
        options.settingSources = {QStringLiteral("project")};
    return options;
}

} // namespace IntegrationMcpAttachHelper
