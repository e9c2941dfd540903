#pragma once
// What an agent turn carries of the project's integrations: its MCP servers
// and setting sources.
//
// Least form until the project's agent configuration and the Firebase
// integrations land: no MCP server and no setting source, so a turn runs with
// the sidecar's own tools only. That issue reads the project's configuration
// here.

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

struct IntegrationMcpSendOptions {
    QVariantMap mcpServers;
    QStringList settingSources;
};

class IntegrationMcpAttachHelper {
public:
    static QCoro::Task<IntegrationMcpSendOptions> projectSendOptions(QString projectFolder);

    IntegrationMcpAttachHelper() = delete;
};
