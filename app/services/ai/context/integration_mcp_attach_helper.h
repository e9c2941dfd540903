#pragma once
// The MCP servers and setting sources a project's agent runs get: the
// project's own configuration (only what the user trusted). For the context
// estimate, a project whose bindings file links it to Firebase adds the
// Firebase command line's MCP server (replacing a server of that name).

#include <QString>
#include <QStringList>
#include <QVariantMap>

struct IntegrationMcpSendOptions {
    QVariantMap mcpServers;
    QStringList settingSources;
};

namespace IntegrationMcpAttachHelper {

inline const QString firebaseServerName = QStringLiteral("orvane-firebase");
// What each tool of an attached integration server adds to the estimate.
inline constexpr int tokensPerTool = 110;

IntegrationMcpSendOptions projectSendOptions(const QString& projectFolder);
// The Firebase server's entry as the estimate counts it; nothing is started.
QVariantMap firebaseServerStub(const QString& firebaseProjectId, const QString& projectRoot);
QVariantMap mergedMcpServersForEstimate(const QString& projectRoot);
// 0 without servers; else the tokens of their JSON encoding, plus 110 for
// each tool of an attached integration server.
int estimateMcpContextTokens(const QString& projectRoot);

} // namespace IntegrationMcpAttachHelper
