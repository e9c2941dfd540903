#include "services/ai/context/integration_mcp_attach_helper.h"

#include "services/ai/context/cursor_project_config_helper.h"
#include "services/ai/context/conversation_context_helper.h"
#include "infra/json/json_variant.h"

#include <nlohmann/json.hpp>

IntegrationMcpSendOptions IntegrationMcpAttachHelper::projectSendOptions(const QString& projectFolder)
{
    const CursorProjectConfig config = CursorProjectConfigHelper::loadSync(projectFolder);
    return {config.mcpServers, config.settingSources};
}

QVariantMap IntegrationMcpAttachHelper::mergedMcpServersForEstimate(const QString& projectRoot)
{
    return CursorProjectConfigHelper::loadSync(projectRoot).mcpServers;
}

int IntegrationMcpAttachHelper::estimateMcpContextTokens(const QString& projectRoot)
{
    const QVariantMap servers = mergedMcpServersForEstimate(projectRoot);
    if (servers.isEmpty())
        return 0;
    QString encoded;
    try {
        encoded = QString::fromStdString(JsonVariant::toJson(servers).dump());
    } catch (...) {
        return 0;
    }
    return ConversationContextHelper::instance().estimateTokens(encoded);
}
