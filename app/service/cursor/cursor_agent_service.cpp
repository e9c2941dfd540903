#include "service/cursor/cursor_agent_service.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/cursor_workspace_controller/controller_cursor_workspace.h"
#include "remote/cursor/ai_cursor_run_log_reader.h"
#include "remote/cursor/cursor_grpc_error.h"
#include "remote/cursor/cursor_stream_parser.h"
#include "service/cursor/cursor_agent_client.h"
#include "service/cursor/cursor_sidecar_process.h"
#include "service/integration/integration_mcp_attach_helper.h"
#include "utils/helper/ai/ai_cancel_policy_helper.h"
#include "utils/helper/ai/ai_cursor_verify_orchestrator.h"
#include "utils/helper/ai/ai_turn_plan.h"
#include "utils/helper/ai/skills/ai_skill_section_policy.h"
#include "utils/helper/clock/app_clock.h"
#include "utils/helper/error/error_text.h"

#include <QCryptographicHash>
#include <QDebug>

#include <atomic>
#include <exception>
#include <memory>

namespace {

bool isTerminal(const CursorStreamEvent& event)
{
    return event.kind == CursorStreamEventKind::done || event.kind == CursorStreamEventKind::error;
}

CursorStreamEvent errorEvent(const QString& message)
{
    CursorStreamEvent event;
    event.kind = CursorStreamEventKind::error;
    event.message = message;
    return event;
}

QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CursorGrpcError& error) {
        return error.message().isEmpty() ? ErrorText::of(error) : error.message();
    } catch (...) {
        return ErrorText::of(std::current_exception());
    }
}

QString idempotencyKey()
{
    static std::atomic<quint64> counter{0};
    const quint64 count = ++counter;
    const qint64 micros = AppClock::instance().nowUtc().toMSecsSinceEpoch() * 1000;
    const auto marker = std::make_unique<int>(0);
    QByteArray seed = QByteArray::number(micros) + ':' + QByteArray::number(count) + ':' +
                      QByteArray::number(quintptr(marker.get()));
    const QByteArray hash = QCryptographicHash::hash(seed, QCryptographicHash::Sha256).toHex().left(12);
    return QStringLiteral("orvane-%1-%2-%3").arg(micros).arg(count).arg(QString::fromLatin1(hash));
}

// Emits the run's logged events above `afterSeq`, advancing it; true once a
// terminal event was emitted.
QCoro::Task<bool> replayLog(int* afterSeq, QString runId, const CursorEventSink& sink)
{
    auto reading = AiCursorRunLogReader::readEvents(*afterSeq, runId);
    const AiCursorRunLogBatch batch = co_await reading;
    for (const AiCursorRunLogRow& row : batch.rows) {
        const std::optional<CursorStreamEvent> event = CursorStreamParser::parseLoggedEvent(row.event, row.payload, row.seq);
        if (!event)
            continue;
        if (row.seq > 0) {
            if (row.seq <= *afterSeq)
                continue;
            *afterSeq = row.seq;
        }
        sink(*event);
        if (isTerminal(*event))
            co_return true;
    }
    co_return false;
}

// Follows the run from `afterSeq`, dropping events at or below it; true once a
// terminal event was emitted. Failures propagate.
QCoro::Task<bool> followFrom(int* afterSeq, QString runId, const CursorEventSink& sink)
{
    auto opening = CursorGrpcClient::instance().followRun(*afterSeq, runId);
    std::unique_ptr<CursorRunStream> stream = co_await opening;
    for (;;) {
        auto next = stream->next();
        const std::optional<CursorStreamEvent> event = co_await next;
        if (!event)
            co_return false;
        const int seq = event->seq.value_or(0);
        if (seq >= 1) {
            if (seq <= *afterSeq)
                continue;
            *afterSeq = seq;
        }
        sink(*event);
        if (isTerminal(*event)) {
            stream->cancel();
            co_return true;
        }
    }
}

// A run that ended without a terminal event: the probe's terminal event when
// it has one, else false.
QCoro::Task<bool> settleByProbe(QString runId, const CursorEventSink& sink)
{
    auto probing = CursorGrpcClient::instance().probeRunLifecycle(runId);
    const CursorProbeResult probe = co_await probing;
    if (!probe.terminal)
        co_return false;
    sink(*probe.terminal);
    co_return true;
}

} // namespace

CursorAgentService& CursorAgentService::instance()
{
    static CursorAgentService* service = new CursorAgentService();
    return *service;
}

QCoro::Task<void> CursorAgentService::sendTurn(CursorAgentTurnRequest request, CursorEventSink sink)
{
    const IntegrationMcpSendOptions options = IntegrationMcpAttachHelper::projectSendOptions(request.projectFolder);
    const QString apiKey = request.apiKey.value_or(QString()).trimmed();
    const QString runToken = request.runToken.value_or(QString()).trimmed();
    if (apiKey.isEmpty() && runToken.isEmpty()) {
        sink(errorEvent(QStringLiteral("missing_run_token")));
        co_return;
    }
    QStringList settingSources = options.settingSources;
    if (!runToken.isEmpty())
        settingSources.append(QStringLiteral("orvane-run-token:") + runToken);

    QVariantMap params;
    params.insert(QStringLiteral("apiKey"), apiKey);
    params.insert(QStringLiteral("cwd"), request.projectFolder);
    if (request.images.isEmpty())
        params.insert(QStringLiteral("message"), request.message);
    else
        params.insert(QStringLiteral("message"),
                      QVariantMap{{QStringLiteral("text"), request.message}, {QStringLiteral("images"), request.images}});
    params.insert(QStringLiteral("model"), request.modelId);
    params.insert(QStringLiteral("mode"), request.mode);
    params.insert(QStringLiteral("autoReview"), request.autoReview);
    params.insert(QStringLiteral("sandbox"), false);
    params.insert(QStringLiteral("orvaneTools"), true);
    params.insert(QStringLiteral("idempotencyKey"), idempotencyKey());
    if (request.force)
        params.insert(QStringLiteral("force"), true);
    const std::optional<QVariantList> modelParams =
        CursorAgentClient::resolveSendModelParams(request.modelId, request.turnModelParams);
    if (modelParams && !modelParams->isEmpty())
        params.insert(QStringLiteral("modelParams"), *modelParams);
    const QString agentId = request.agentId.value_or(QString()).trimmed();
    if (!agentId.isEmpty())
        params.insert(QStringLiteral("agentId"), agentId);
    if (!request.agents.isEmpty())
        params.insert(QStringLiteral("agents"), request.agents);
    params.insert(QStringLiteral("settingSources"), settingSources);
    if (!options.mcpServers.isEmpty())
        params.insert(QStringLiteral("mcpServers"), options.mcpServers);

    std::exception_ptr failure;
    try {
        auto running = CursorSidecarProcess::instance().ensureRunning(true);
        co_await running;
        auto starting = CursorGrpcClient::instance().startTurn(params);
        const CursorStartTurnResult started = co_await starting;
        qInfo().noquote() << QStringLiteral("CursorAgentService: gRPC FollowRun on ") + started.runId;
        int afterSeq = 0;
        auto following = followFrom(&afterSeq, started.runId, sink);
        if (co_await following)
            co_return;
        auto settling = settleByProbe(started.runId, sink);
        if (co_await settling)
            co_return;
        sink(errorEvent(QStringLiteral("durable_stream_ended")));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        sink(errorEvent(failureText(failure)));
}

QCoro::Task<OrvaneCursorSkillContext> CursorAgentService::prepareTurn(bool fullContext, QString projectFolder,
                                                                      QString projectTypeId, AiSkillTurnSignals signals,
                                                                      QStringList skillIds, int skillBudget,
                                                                      std::optional<AiTurnPlan> turnPlan)
{
    auto scrubbing = scrubProjectArtifacts(projectFolder);
    co_await scrubbing;
    const bool full = fullContext || signals.fullSkillContext || signals.fullDesignContext;
    auto loading = OrvaneCursorSkillSyncHelper::loadPrivateContext(full, projectFolder, projectTypeId, signals, skillIds,
                                                                   skillBudget, turnPlan);
    co_return co_await loading;
}

QString CursorAgentService::buildTaskMessage(int contextBudget, const QString& userRequest,
                                            const OrvaneCursorSkillContext& skillContext,
                                            const AiCursorTaskMessageOptions& options) const
{
    AiCursorTaskMessageOptions withContext = options;
    withContext.orvanePrivateContext = skillContext.privateText;
    return AiCursorVerifyOrchestrator::buildUserTaskMessage(contextBudget, userRequest, withContext);
}

QCoro::Task<bool> CursorAgentService::cancelRun(QString runId)
{
    const QString id = runId.trimmed();
    if (id.isEmpty())
        co_return false;
    auto cancelling = AiCancelPolicyHelper::cancelRunWithDeadline([id]() -> QCoro::Task<bool> {
        auto running = CursorSidecarProcess::instance().ensureRunning(true);
        co_await running;
        auto call = CursorGrpcClient::instance().cancelRun(id);
        co_return co_await call;
    });
    co_return co_await cancelling;
}

QCoro::Task<bool> CursorAgentService::closeAgent(QString agentId)
{
    const QString id = agentId.trimmed();
    if (id.isEmpty())
        co_return false;
    auto running = CursorSidecarProcess::instance().ensureRunning(true);
    co_await running;
    auto call = CursorGrpcClient::instance().closeAgent(id);
    co_return co_await call;
}

QCoro::Task<void> CursorAgentService::resumeDurableRun(int lastSeq, QString runId, CursorEventSink sink)
{
    const QString id = runId.trimmed();
    if (id.isEmpty())
        co_return;
    int afterSeq = std::max(0, lastSeq);
    auto replaying = replayLog(&afterSeq, id, sink);
    if (co_await replaying)
        co_return;
    auto following = followFrom(&afterSeq, id, sink);
    if (co_await following)
        co_return;
    try {
        auto settling = settleByProbe(id, sink);
        co_await settling;
    } catch (...) {
    }
}

QCoro::Task<void> CursorAgentService::fetchRunEventsSince(int lastSeq, QString runId, CursorEventSink sink)
{
    const QString id = runId.trimmed();
    if (id.isEmpty())
        co_return;
    auto reading = AiCursorRunLogReader::readEvents(std::max(0, lastSeq), id);
    const AiCursorRunLogBatch batch = co_await reading;
    for (const AiCursorRunLogRow& row : batch.rows)
        if (const auto event = CursorStreamParser::parseLoggedEvent(row.event, row.payload, row.seq))
            sink(*event);
}

QCoro::Task<CursorProbeResult> CursorAgentService::probeRunLifecycle(QString runId)
{
    const QString id = runId.trimmed();
    if (id.isEmpty())
        co_return CursorProbeResult{};
    try {
        auto running = CursorSidecarProcess::instance().ensureRunning(false);
        co_await running;
    } catch (...) {
        co_return CursorProbeResult{};
    }
    auto probing = CursorGrpcClient::instance().probeRunLifecycle(id);
    CursorProbeResult probe = co_await probing;
    probe.terminal.reset();
    co_return probe;
}

QCoro::Task<void> CursorAgentService::scrubProjectArtifacts(QString projectFolder)
{
    auto scrubbing = OrvaneCursorSkillSyncHelper::scrubLegacyProjectArtifacts(projectFolder);
    co_await scrubbing;
}

void CursorAgentService::attachWorkspaceToUi(const QString& projectFolder)
{
    appContainer().read(cursorWorkspaceController).attachProject(projectFolder);
}

QCoro::Task<void> CursorAgentService::refreshWorkspaceUi(QString projectFolder)
{
    attachWorkspaceToUi(projectFolder);
    auto refreshing = appContainer().read(cursorWorkspaceController).refreshStatus(false);
    co_await refreshing;
}
