#pragma once
// The MCP servers and setting sources a project's agent runs get: the
// project's own configuration (only what the user trusted, ProjectTrustStore)
// and, for a project linked to Firebase, the Firebase command line's MCP
// server under "orvane-firebase" (replacing a project server of that name).
// The estimate and the preview count the server's entry without starting or
// writing anything; only a send builds the real one.

#include "services/project/integration_binding_helper.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>

class ConversationContextHelper;
class GetStorageHelper;

struct IntegrationMcpSendOptions {
    QVariantMap mcpServers;
    QStringList settingSources;
};

namespace IntegrationMcpAttachHelper {

inline const QString firebaseServerName = QStringLiteral("orvane-firebase");
// What each tool of an attached integration server adds to the estimate.
inline constexpr int tokensPerTool = 110;

// `projectId` is the open project's id; without one only the project's own
// servers go. A failing credential or pin write of the Firebase server throws.
QCoro::Task<IntegrationMcpSendOptions> projectSendOptions(GetStorageHelper& storage, QString projectRoot, QString projectId);
QVariantMap mergedMcpServersForEstimate(GetStorageHelper& storage, const QString& projectRoot);
// 0 without servers; else the tokens of their JSON encoding, plus 110 for
// each tool of an attached integration server.
int estimateMcpContextTokens(GetStorageHelper& storage, const ConversationContextHelper& tokens, const QString& projectRoot);
// The servers the integrations screen shows for a binding.
QVariantMap previewMcpServers(GetStorageHelper& storage, const std::optional<IntegrationBindingModel>& binding, const QString& projectRoot);

} // namespace IntegrationMcpAttachHelper
