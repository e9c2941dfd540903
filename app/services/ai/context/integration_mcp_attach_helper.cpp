// The MCP servers and setting sources a project's agent runs get.
#include "services/ai/context/integration_mcp_attach_helper.h"

#include "services/ai/context/conversation_context_helper.h"
#include "services/ai/context/cursor_project_config_helper.h"
#include "infra/json/json_variant.h"
#include "services/project/firebase_integration_adapter.h"

#include <nlohmann/json.hpp>

namespace {

// Works on its own copy of the map. Without an entry from the adapter the servers come back
// unchanged.
QVariantMap withFirebaseStub(QVariantMap servers, const QString& firebaseProjectId, const QString& projectRoot)
{
    if (const std::optional<QVariantMap> entry =
            FirebaseIntegrationAdapter::buildMcpServerConfigStub(firebaseProjectId, projectRoot))
        servers.insert(IntegrationMcpAttachHelper::firebaseServerName, *entry);
    return servers;
}

} // namespace

// The strings are taken by value so they live in the coroutine across its suspensions; storage is
// a reference and must outlive the task. Nothing is caught here, so a failure in an awaited step
// reaches whoever awaits the result.
QCoro::Task<IntegrationMcpSendOptions> IntegrationMcpAttachHelper::projectSendOptions(GetStorageHelper& storage, QString projectRoot,
                                                                                     QString projectId)
{
    auto loading = CursorProjectConfigHelper::load(storage, projectRoot);
    const CursorProjectConfig config = co_await loading;
    IntegrationMcpSendOptions options{config.mcpServers, config.settingSources};
    projectId = projectId.trimmed();
    if (projectId.isEmpty())
        co_return options;
    auto binding = IntegrationBindingHelper::linkedFirebaseBinding(projectId, projectRoot);
    const std::optional<IntegrationBindingModel> linked = co_await binding;
    // A missing binding or a blank resource id counts as not linked, and the project's own servers
    // go out alone.
    if (!linked || linked->resourceId.trimmed().isEmpty())
        co_return options;
    auto building = FirebaseIntegrationAdapter::buildMcpServerConfig(linked->resourceId, projectRoot);
    // insert() replaces an existing entry, so the built server wins over a project server of the
    // same name.
    if (const std::optional<QVariantMap> entry = co_await building)
        options.mcpServers.insert(firebaseServerName, *entry);
    co_return options;
}

// Finds the binding by folder alone, with no project id, and through synchronous calls, so it can
// run outside a coroutine.
QVariantMap IntegrationMcpAttachHelper::mergedMcpServersForEstimate(GetStorageHelper& storage, const QString& projectRoot)
{
    if (projectRoot.trimmed().isEmpty())
        return {};
    QVariantMap servers = CursorProjectConfigHelper::loadSync(storage, projectRoot).mcpServers;
    std::optional<IntegrationBindingModel> binding;
    try {
        binding = IntegrationBindingHelper::linkedFirebaseBindingSync(projectRoot);
    } catch (...) {
        // A failed lookup counts as no binding, so the estimate still covers the project's own
        // servers.
        binding.reset();
    }
    if (binding)
        servers = withFirebaseStub(std::move(servers), binding->resourceId, projectRoot);
    return servers;
}

// Counts the same merged map that mergedMcpServersForEstimate returns, using the encoding of the
// model bound to the counter.
int IntegrationMcpAttachHelper::estimateMcpContextTokens(GetStorageHelper& storage, const ConversationContextHelper& counter,
                                                         const QString& projectRoot)
{
    const QVariantMap servers = mergedMcpServersForEstimate(storage, projectRoot);
    if (servers.isEmpty())
        return 0;
    QString encoded;
    try {
        encoded = QString::fromStdString(JsonVariant::toJson(servers).dump());
    } catch (...) {
        // dump() throws on text that is not valid UTF-8; the whole estimate is then 0, tools
        // included.
        return 0;
    }
    int tokens = counter.estimateTokens(encoded);
    // Each tool an attached integration server offers costs its description.
    for (const IntegrationSpecModel& entry : IntegrationRegistryHelper::activeSpecs())
        if (entry.mcpServerName && servers.contains(*entry.mcpServerName) && entry.mcpToolCount > 0)
            tokens += entry.mcpToolCount * tokensPerTool;
    return tokens;
}

// Takes the binding from the caller instead of looking it up, so a binding can be shown whatever
// the lookup would return. A blank resource id leaves just the project's trusted servers.
QVariantMap IntegrationMcpAttachHelper::previewMcpServers(GetStorageHelper& storage, const std::optional<IntegrationBindingModel>& binding,
                                                          const QString& projectRoot)
{
    if (projectRoot.trimmed().isEmpty())
        return {};
    QVariantMap servers = CursorProjectConfigHelper::loadSync(storage, projectRoot).mcpServers;
    if (binding && !binding->resourceId.trimmed().isEmpty())
        servers = withFirebaseStub(std::move(servers), binding->resourceId, projectRoot);
    return servers;
}
