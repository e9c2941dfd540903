#include "services/ai/context/integration_mcp_attach_helper.h"

#include "services/ai/context/cursor_project_config_helper.h"
#include "services/ai/context/conversation_context_helper.h"
#include "infra/json/json_variant.h"
#include "services/project/integration_binding_helper.h"

#include <QFileInfo>

#include <nlohmann/json.hpp>

IntegrationMcpSendOptions IntegrationMcpAttachHelper::projectSendOptions(const QString& projectFolder)
{
    const CursorProjectConfig config = CursorProjectConfigHelper::loadSync(projectFolder);
    return {config.mcpServers, config.settingSources};
}

QVariantMap IntegrationMcpAttachHelper::firebaseServerStub(const QString& firebaseProjectId, const QString& projectRoot)
{
    QString folder = projectRoot.trimmed();
    if (!folder.isEmpty())
        folder = QFileInfo(folder).absoluteFilePath();
    return {{QStringLiteral("command"), QStringLiteral("firebase")},
            {QStringLiteral("args"), QStringList{QStringLiteral("mcp"), QStringLiteral("--dir"), folder}},
            {QStringLiteral("env"), QVariantMap{{QStringLiteral("FIREBASE_PROJECT"), firebaseProjectId.trimmed()}}}};
}

QVariantMap IntegrationMcpAttachHelper::mergedMcpServersForEstimate(const QString& projectRoot)
{
    if (projectRoot.trimmed().isEmpty())
        return {};
    QVariantMap servers = CursorProjectConfigHelper::loadSync(projectRoot).mcpServers;
    if (const std::optional<IntegrationBindingModel> binding = IntegrationBindingHelper::linkedFirebaseBindingSync(projectRoot))
        servers.insert(firebaseServerName, firebaseServerStub(binding->resourceId, projectRoot));
    return servers;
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
    int tokens = ConversationContextHelper::instance().estimateTokens(encoded);
    // Each tool an attached integration server offers costs its description.
    for (const IntegrationSpecModel& entry : IntegrationRegistryHelper::activeSpecs())
        if (entry.mcpServerName && servers.contains(*entry.mcpServerName) && entry.mcpToolCount > 0)
            tokens += entry.mcpToolCount * tokensPerTool;
    return tokens;
}
