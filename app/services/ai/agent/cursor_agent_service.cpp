/*
 * Turns the engine's requests into calls on the agent client, trimming run and agent ids and
 * raising negative sequence numbers to zero on the way. prepareTurn yields the skill context that
 * buildTaskMessage folds into a message text; sendTurn carries a message with the project's MCP
 * options to the client, which streams the events into the sink. Probing goes past the client,
 * straight to the sidecar and the gRPC client. The workspace index is replaceable state, and the
 * workspace calls test for it first.
 */
#include "services/ai/agent/cursor_agent_service.h"

#include "remote/cursor/ai_cursor_run_log_reader.h"
#include "remote/cursor/cursor_grpc_error.h"
#include "remote/cursor/cursor_stream_parser.h"
#include "services/ai/agent/cursor_agent_client.h"
#include "services/ai/tools/cursor_sidecar_process.h"
#include "services/ai/context/integration_mcp_attach_helper.h"
#include "services/ai/turn/ai_cancel_policy_helper.h"
#include "services/ai/context/ai_cursor_verify_orchestrator.h"
#include "services/ai/core/ai_turn_plan.h"
#include "services/ai/context/ai_skill_section_policy.h"
#include "infra/clock/app_clock.h"
#include "infra/error/error_text.h"

#include <QCryptographicHash>
#include <QDebug>

#include <atomic>
#include <exception>
#include <memory>


CursorAgentService::CursorAgentService(CursorAgentClient& client, CursorGrpcClient& grpc, CursorSidecarProcess& sidecar,
                                       GetStorageHelper& storage)
    : m_client(client)
    , m_grpc(grpc)
    , m_sidecar(sidecar)
    , m_storage(storage)
{
}

void CursorAgentService::setWorkspaceIndex(std::shared_ptr<CursorWorkspaceIndex> index)
{
    // Replaces the earlier index; a refresh already under way keeps its own reference to the old
    // one.
    m_workspaceIndex = std::move(index);
}

QCoro::Task<void> CursorAgentService::sendTurn(CursorAgentTurnRequest request, CursorEventSink sink,
                                              std::shared_ptr<CursorStreamSubscription> subscription)
{
    auto attaching = IntegrationMcpAttachHelper::projectSendOptions(m_storage, request.projectFolder, request.projectId);
    // The project's options are awaited first because settingSources and mcpServers below come
    // from them; a failure here leaves sendTurn before the client is asked.
    const IntegrationMcpSendOptions options = co_await attaching;
    CursorSendRequest send;
    send.agentKey = request.apiKey;
    send.projectFolder = request.projectFolder;
    send.message = request.message;
    send.mode = request.mode;
    send.modelId = request.modelId;
    send.runToken = request.runToken;
    send.settingSources = options.settingSources;
    send.modelParams = request.turnModelParams;
    send.agentId = request.agentId;
    // An empty map leaves the optional unset, so the client sees no difference between no agents
    // and an empty set of them.
    if (!request.agents.isEmpty())
        send.agents = request.agents;
    send.autoReview = request.autoReview;
    send.force = request.force;
    if (!request.images.isEmpty()) {
        QList<CursorSendImage> images;
        for (const QVariant& image : request.images) {
            const QVariantMap map = image.toMap();
            images.append(CursorSendImage{map.value(QStringLiteral("data")).toString(),
                                          map.value(QStringLiteral("mimeType")).toString()});
        }
        send.images = images;
    }
    if (!options.mcpServers.isEmpty())
        send.mcpServers = options.mcpServers;
    // The request, sink and subscription are moved into the client's coroutine, which keeps them
    // while it streams; sendTurn stays suspended until that ends.
    auto sending = m_client.send(std::move(send), std::move(sink), std::move(subscription));
    co_await sending;
}

QCoro::Task<OrvaneCursorSkillContext> CursorAgentService::prepareTurn(OrvaneSkillSystemPrompt& prompt,
                                                                      bool fullContext, QString projectFolder,
                                                                      QString projectTypeId, AiSkillTurnSignals signals,
                                                                      QStringList skillIds, int skillBudget,
                                                                      std::optional<AiTurnPlan> turnPlan)
{
    auto scrubbing = scrubProjectArtifacts(projectFolder);
    // Awaited before the context is loaded; if scrubbing throws, nothing is loaded.
    co_await scrubbing;
    // One of the three is enough: a caller passing false does not hold back a signal that asks for
    // the full context.
    const bool full = fullContext || signals.fullSkillContext || signals.fullDesignContext;
    auto loading = OrvaneCursorSkillSyncHelper::loadPrivateContext(prompt, full, projectFolder, projectTypeId, signals, skillIds,
                                                                   skillBudget, turnPlan);
    co_return co_await loading;
}

QString CursorAgentService::buildTaskMessage(int contextBudget, const QString& userRequest,
                                            const OrvaneCursorSkillContext& skillContext,
                                            const AiCursorTaskMessageOptions& options) const
{
    // Works on a copy because the caller's options are const; a private context they already carry
    // is overwritten.
    AiCursorTaskMessageOptions withContext = options;
    withContext.orvanePrivateContext = skillContext.privateText;
    return AiCursorVerifyOrchestrator::buildUserTaskMessage(contextBudget, userRequest, withContext);
}

QCoro::Task<bool> CursorAgentService::cancelRun(QString runId)
{
    // A blank id comes back from the client as false, without the sidecar being started.
    auto cancelling = m_client.cancelRun(runId.trimmed());
    co_return co_await cancelling;
}

QCoro::Task<bool> CursorAgentService::closeAgent(QString agentId)
{
    auto closing = m_client.closeAgent(agentId.trimmed());
    co_return co_await closing;
}

QCoro::Task<void> CursorAgentService::resumeDurableRun(int lastSeq, QString runId, CursorEventSink sink,
                                                      std::shared_ptr<CursorStreamSubscription> subscription)
{
    // A lastSeq of -1 becomes 0, which asks for the run from its beginning. For a blank id the
    // client returns without calling the sink.
    auto resuming = m_client.resumeDurableRun(std::max(0, lastSeq), runId.trimmed(), std::move(sink),
                                                                   std::move(subscription));
    co_await resuming;
}

QCoro::Task<void> CursorAgentService::fetchRunEventsSince(int lastSeq, QString runId, CursorEventSink sink)
{
    auto reading = m_client.fetchRunEventsSince(std::max(0, lastSeq), runId.trimmed());
    // The log is read to its end before the first event is passed on, and no closing event is
    // added when the log holds none.
    const QList<CursorStreamEvent> events = co_await reading;
    for (const CursorStreamEvent& event : events)
        sink(event);
}

QCoro::Task<CursorProbeResult> CursorAgentService::probeRunLifecycle(QString runId)
{
    const QString id = runId.trimmed();
    if (id.isEmpty())
        co_return CursorProbeResult{};
    try {
        auto running = m_sidecar.ensureRunning(false);
        co_await running;
    } catch (...) {
        // Whatever type of failure keeps the sidecar from running, the caller gets the empty
        // probe.
        co_return CursorProbeResult{};
    }
    auto probing = m_grpc.probeRunLifecycle(id);
    CursorProbeResult probe = co_await probing;
    // The probe may carry the run's closing event. It is taken out here, so a caller learns the
    // state from a probe and receives events through a sink, as resumeDurableRun delivers them.
    probe.terminal.reset();
    co_return probe;
}

QCoro::Task<QStringList> CursorAgentService::scrubProjectArtifacts(QString projectFolder)
{
    auto scrubbing = OrvaneCursorSkillSyncHelper::scrubLegacyProjectArtifacts(projectFolder);
    co_return co_await scrubbing;
}

void CursorAgentService::attachWorkspaceToUi(const QString& projectFolder)
{
    if (m_workspaceIndex)
        m_workspaceIndex->attachProject(projectFolder);
}

QCoro::Task<void> CursorAgentService::refreshWorkspaceUi(QString projectFolder)
{
    // Held for the whole run, whatever is installed meanwhile.
    const std::shared_ptr<CursorWorkspaceIndex> index = m_workspaceIndex;
    if (!index)
        co_return;
    // Attaching comes first so that the refresh concerns this folder and not the one attached
    // before.
    index->attachProject(projectFolder);
    auto refreshing = index->refreshStatus(false);
    co_await refreshing;
}
