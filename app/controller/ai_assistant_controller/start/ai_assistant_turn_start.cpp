/*
 * Carries one user request from its chat's turn session to a finished answer. startAgentStream
 * checks and resets the turn and handles exceptions, runSteps prepares and sends the task message,
 * and runAfterStream settles billing, refreshes files and ends the turn. A shared Road holds what
 * is derived on the way, while changing state stays in the session, found by chat id. Either the
 * session or this object can disappear during an await, so the steps test a lifetime token and
 * look the session up again. The budget step receives this object, and trimmed skills come back
 * through m_trimmedSkillContexts.
 */
#include "controller/ai_assistant_controller/start/ai_assistant_turn_start.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ai_assistant_controller/billing/ai_assistant_billing.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/ai_assistant_controller/turn/ai_cursor_composer_error.h"
#include "infra/async/shared_future.h"
#include "infra/error/error_text.h"
#include "services/ai/context/ai_cursor_verify_orchestrator.h"
#include "services/ai/conversations/ai_chat_freshness_helper.h"
#include "services/ai/core/ai_cursor_harness_policy.h"
#include "services/ai/turn/ai_cursor_verify_skip_helper.h"
#include "services/ai/tools/ai_cursor_what_changed_helper.h"
#include "services/ai/billing/ai_cursor_usage_billing_helper.h"
#include "services/ai/models/ai_model_catalog.h"
#include "services/ai/context/ai_web_tier_lock_helper.h"
#include "services/ai/context/conversation_context_helper.h"
#include "services/ai/models/cursor_model_thinking_helper.h"
#include "services/project/integration_binding_helper.h"
#include "services/ai/context/orvane_stack_meta_overlays.h"
#include "infra/locale/get_storage_helper.h"

#include <QDebug>

#include <exception>

namespace {

void warnTurnStart(const QString& line)
{
    // noquote prints the text as it is, without the quotation marks and escapes QDebug puts on a
    // QString.
    qWarning().noquote() << line;
}

// Null, empty and whitespace-only texts all count as no text.
bool hasText(const std::optional<QString>& text)
{
    return text && !text->trimmed().isEmpty();
}

// Null becomes an empty string, so callers need only one isEmpty test for null and blank input.
QString trimmedOr(const std::optional<QString>& text)
{
    return text.value_or(QString()).trimmed();
}

} // namespace

// What the road derives once at its start and carries to its end.
struct AiAssistantTurnStart::Road {
    AiTurnContext context;
    AiAgentTurnStartRequest request;
    QString projectRoot;
    // Equals projectRoot unless the chat works in a folder of its own. runAfterStream compares the
    // two to choose between marking a worktree as pending and refreshing the project.
    QString workingFolder;
    // Decided from the trimmed user text before any step runs, and read only when the critic
    // starts after the stream.
    bool skipVerify = false;
    QString modelId;
    // Filled by prepareSkillContext, then replaced by the trimmed context if the budget step
    // produced one.
    OrvaneCursorSkillContext skillContext;
    // Set just before the task message is composed, so the critic decision after the stream
    // follows the same contract as the message.
    AiCursorModeContract contract;
};

AiAssistantTurnStart::AiAssistantTurnStart(Pieces pieces, AiTurnStartNeighbours neighbours)
    : m_pieces(pieces), m_neighbours(neighbours)
{
}

AiAssistantTurnStart::~AiAssistantTurnStart() = default;

// --- Small state of the road ----------------------------------------------------

AiActiveTurnSession* AiAssistantTurnStart::sessionOf(const AiTurnContext& context)
{
    // May give null. Do not keep the pointer across a co_await: the turn can end while the
    // coroutine is suspended, so callers fetch it again afterwards.
    return m_pieces.turns.turnOrNull(context.chatId);
}

// A session that is gone counts as aborted. A false result therefore also means that a session
// exists at this moment, and callers use sessionOf without a null test right after it.
bool AiAssistantTurnStart::aborted(const AiTurnContext& context)
{
    return !sessionOf(context) || m_pieces.turns.isUserAbortedTurn(context.chatId);
}

// No selected project, no local path and a blank path all give an empty string, which
// startAgentStream turns into a refusal.
QString AiAssistantTurnStart::projectRoot() const
{
    const std::optional<ProjectModel> project = m_pieces.host.selectedProject();
    return project ? project->localDiskPath.value_or(QString()).trimmed() : QString();
}

std::optional<QString> AiAssistantTurnStart::selectedProjectTypeId() const
{
    const std::optional<ProjectModel> project = m_pieces.host.selectedProject();
    if (!project)
        return std::nullopt;
    return project->typeId;
}

bool AiAssistantTurnStart::analyzerHasProblems()
{
    return !m_neighbours.workspace.analyzerProblems().isEmpty();
}

AiAgentMode AiAssistantTurnStart::controllerEffectiveMode() const
{
    return m_pieces.composer.effectiveAgentMode();
}

void AiAssistantTurnStart::setPhase(const AiTurnContext& context, const QString& phase, bool notify)
{
    // A missing session only skips the status text; the notification below still goes out when
    // asked for.
    if (AiActiveTurnSession* session = sessionOf(context))
        session->showStatus(phase);
    if (notify)
        m_pieces.host.notifyUi();
}

void AiAssistantTurnStart::resetTurn(AiActiveTurnSession& session)
{
    // Runs once the folder and the message text are accepted, so a turn refused for either reason
    // does not begin billing here.
    session.rewriteStreamingText(QString());
    session.beginBilling();
}

QCoro::Task<void> AiAssistantTurnStart::clearCheckpoint(AiTurnContext context)
{
    auto clearing = m_pieces.finish.clearHarnessCheckpoint(context);
    co_await clearing;
}

// --- Mode and model -------------------------------------------------------------

AiCursorModeContract AiAssistantTurnStart::modeContractForTurn(const AiTurnContext& context)
{
    const AiActiveTurnSession* session = sessionOf(context);
    const std::optional<AiAgentMode> own = session ? session->effectiveAgentModeForTurn() : std::nullopt;
    // The mode stored for the turn wins over the composer's, so switching the composer during a
    // turn does not change a turn that has its own mode.
    return AiCursorModeContract::forEffectiveMode(own.value_or(controllerEffectiveMode()));
}

// Called twice per turn, before the balance check and again just before the send, because the
// planner sets the turn's plan in between and the plan is one of the inputs.
AiCursorTurnModelParams AiAssistantTurnStart::resolveCursorTurnModelParams(const AiTurnContext& context,
                                                                           const QString& modelId,
                                                                           const QString& requestText)
{
    const AiActiveTurnSession* session = sessionOf(context);
    const AiAssistantComposer& composer = m_pieces.composer;
    const AiAgentMode mode = session && session->effectiveAgentModeForTurn() ? *session->effectiveAgentModeForTurn()
                                                                           : controllerEffectiveMode();
    const QString plan = session && session->activeTurnPlan() ? session->activeTurnPlan()->toString() : QString();
    // With MAX on, the composer's thinking is the value MAX forces.
    return AiCursorTurnModelParamsResolver::resolve(analyzerHasProblems(), AiAgentModeX::id(mode), composer.fastMode(),
                                                    composer.maxMode(), modelId, plan, composer.modelEffort(),
                                                    requestText, composer.thinkingEnabled());
}

void AiAssistantTurnStart::applyPendingSdkModeSwitch(const AiTurnContext& context)
{
    AiActiveTurnSession* session = sessionOf(context);
    if (!session)
        return;
    // Trimmed and lower-cased so that case and stray blanks do not defeat the comparison with the
    // plan mode's id. A null or blank request ends here.
    const QString target = trimmedOr(session->pendingSdkModeSwitch()).toLower();
    if (target.isEmpty())
        return;
    // Taken before the target is judged, so a request for a mode other than plan is used up as
    // well and does not come back on a later turn.
    session->takePendingSdkModeSwitch();
    if (target != AiAgentModeX::id(AiAgentMode::plan))
        return;
    AiAssistantComposer& composer = m_pieces.composer;
    // Read before the composer is changed, because the fallback is the composer's effective mode
    // and the notice needs the mode that applied until now.
    const AiAgentMode previous = session->effectiveAgentModeForTurn().value_or(controllerEffectiveMode());
    // Only Auto lets the agent move the composer to plan mode. If the user picked a mode, that
    // choice stays and just the notice is shown.
    if (composer.agentMode() == AiAgentMode::autoMode) {
        composer.setAgentMode(AiAgentMode::plan);
        composer.showEffectiveModeNotice(true, previous, AiAgentMode::plan);
    } else {
        composer.showEffectiveModeNotice(false, previous, AiAgentMode::plan, true);
    }
}

// --- The turn's plan and skills -------------------------------------------------

QCoro::Task<void> AiAssistantTurnStart::runOrvaneTurnPlannerIfNeeded(AiTurnContext context, QString workingFolder,
                                                                     QString requestText)
{
    // Entries with a blank name or folder are left out, and the rest are trimmed: a name of " Shop
    // " is looked up as "Shop".
    AiLinkedProjects linked;
    for (const auto& [name, folder] : m_neighbours.workspace.dashboardProjects())
        if (!name.trimmed().isEmpty() && !folder.trimmed().isEmpty())
            linked.append({name.trimmed(), folder.trimmed()});
    const AiReferenceLookupResult lookup =
        AiReferenceLookupHelper::lookup(m_neighbours.workspace.contextChipPaths(),
                                        m_neighbours.conversation.chatEditedFilePaths(context.chatId), linked,
                                        workingFolder, requestText);
    AiActiveTurnSession* session = sessionOf(context);
    if (!session)
        co_return;
    // An empty lookup is stored as null, which also replaces a lookup left on the session earlier.
    session->setReferenceLookup(lookup.isEmpty() ? std::nullopt : std::optional(lookup));
    AiTurnPlan plan = AiTurnPlanner::fallbackPlanFromUserMessage(
        session->effectiveAgentModeForTurn().value_or(controllerEffectiveMode()), requestText);
    if (!lookup.isEmpty())
        plan = AiTurnPlanner::applyReferenceLookup(plan, lookup.acceptanceHints(), lookup.preferredTodos(),
                                                   lookup.needsClarification);
    if (!lookup.needsClarification)
        plan.todo.clear();
    session->setTurnPlan(plan);
    // The plan becomes part of the task message, so a usage report made before it no longer
    // matches.
    m_neighbours.budget.invalidateContextUsageReport();
    if (lookup.needsClarification && !plan.todo.isEmpty()) {
        setPhase(context, tasksReadyPhase, true);
        // Gives the interface one frame to show the tasks-ready phase before the following steps
        // replace it.
        auto frame = AiAssistantTurns::yieldUiFrame();
        co_await frame;
    }
    m_pieces.host.notifyUi();
}

AiSkillTurnSignals AiAssistantTurnStart::buildSkillTurnSignals(const QStringList& skillIds) const
{
    AiAgentMode mode = controllerEffectiveMode();
    // Auto is treated as agent, so it also counts as a coding turn below.
    if (mode == AiAgentMode::autoMode)
        mode = AiAgentMode::agent;
    AiSkillTurnSignals signals;
    signals.mode = mode;
    signals.projectTypeId = selectedProjectTypeId().value_or(QString());
    signals.projectFileCount = m_neighbours.workspace.projectFileCount();
    // MAX asks for the full skill and design context; skillSignalsForBudget can still take both
    // back.
    signals.fullSkillContext = m_pieces.composer.maxMode();
    signals.fullDesignContext = m_pieces.composer.maxMode();
    signals.codingTurn = mode == AiAgentMode::agent || mode == AiAgentMode::debug || mode == AiAgentMode::multitask;
    signals.skillIds = skillIds;
    return signals;
}

// Can only switch the two full-context flags off, never on. The skill budget must lie strictly
// above its limit. A context budget of 0 or less counts as no restriction, so 0 passes, while 1
// must reach maxSkillSignalsContextBudget like any positive value.
AiSkillTurnSignals AiAssistantTurnStart::skillSignalsForBudget(AiSkillTurnSignals signals, int skillBudget) const
{
    const int contextBudget = m_neighbours.budget.contextTokenBudget();
    const bool roomy = skillBudget > maxSkillSignalsBudget &&
                       (contextBudget <= 0 || contextBudget >= maxSkillSignalsContextBudget);
    if (roomy)
        return signals;
    signals.fullSkillContext = false;
    signals.fullDesignContext = false;
    return signals;
}

std::optional<AiTurnPlan> AiAssistantTurnStart::turnPlanForBudget(std::optional<AiTurnPlan> plan, int) const
{
    // Plans made by the planner carry no skills to trim.
    return plan;
}

// Loads the skills a second time in a smaller form when the full set does not fit. The result is
// left in m_trimmedSkillContexts for runSteps. The returned value is true on both paths, so it
// tells nothing about whether the skills now fit.
QCoro::Task<bool> AiAssistantTurnStart::trimOrvaneSkillsToFitBudget(AiTurnContext context, QString workingFolder,
                                                                    AiSkillTurnSignals signals, QStringList skillIds)
{
    AiTurnContextBudget& budget = m_neighbours.budget;
    const int skillBudget = AiContextBudgetHelper::orvaneSkillBudgetForTurn(appContainer().read(localKeyValueStore),
        m_pieces.composer.contextTokens(), budget.contextTokenBudget(), budget.agentToolNames(context.chatId),
        workingFolder);
    // The 0 stands in for the real skill budget: it is not above any non-negative limit, so both
    // full-context flags come off even with MAX on.
    const AiSkillTurnSignals fitted = skillSignalsForBudget(signals, 0);
    const AiActiveTurnSession* session = sessionOf(context);
    const std::optional<AiTurnPlan> plan = turnPlanForBudget(session ? session->activeTurnPlan() : std::nullopt, 0);
    const LifetimeGuard::Token alive = m_lifetime.token();
    auto preparing = m_neighbours.agent.prepareTurn(false, workingFolder, selectedProjectTypeId().value_or(QString()),
                                                    fitted, skillIds, skillBudget, plan);
    const OrvaneCursorSkillContext skillContext = co_await preparing;
    // Once the token is false, the members used below may no longer exist, so the loaded context
    // is dropped.
    if (!alive)
        co_return true;
    // Replaces the token count of the larger context that prepareSkillContext recorded for this
    // chat; otherwise the budget would still be reckoned with the untrimmed skills.
    budget.setSkillPromptTokens(context.chatId,
                                m_pieces.composer.contextTokens().estimateTokens(skillContext.privateText));
    budget.invalidateContextUsageReport();
    // Insert replaces an entry for the same chat, so the latest trimming wins if there are
    // several.
    m_trimmedSkillContexts.insert(context.chatId, skillContext);
    co_return true;
}

QStringList AiAssistantTurnStart::skillIdsForTurn(const AiTurnContext& context)
{
    const AiActiveTurnSession* session = sessionOf(context);
    // Points into the session's own plan, which holds only because nothing suspends before the
    // pointer is used. Without a plan, skillIdsFromPlan gets null.
    const AiTurnPlan* plan = session && session->activeTurnPlan() ? &*session->activeTurnPlan() : nullptr;
    const QStringList effective = m_pieces.composer.effectiveSkillIds();
    // If this gives [layout] and the composer has [layout, user:notes], the loop below adds
    // user:notes. An id that is already listed is not added twice.
    QStringList ids = AiTurnPlanner::skillIdsFromPlan(plan, effective);
    // The plan names built-in skills only; the guidance the user enabled in
    // the project goes along with every turn, as the skill panel promises.
    for (const QString& id : effective)
        if (id.startsWith(QLatin1String("user:")) && !ids.contains(id))
            ids.append(id);
    return ids;
}

bool AiAssistantTurnStart::includesSubagentDefinitions(const AiTurnContext& context)
{
    return modeContractForTurn(context).includeSubagentDefs;
}

QCoro::Task<void> AiAssistantTurnStart::trimSkillsToFitBudget(AiTurnContext context, QString workingFolder)
{
    // Derived again from the plan and the composer, so trimming covers the same skills as the
    // first load as long as neither has changed.
    const QStringList skillIds = skillIdsForTurn(context);
    auto trimming = trimOrvaneSkillsToFitBudget(context, workingFolder, buildSkillTurnSignals(skillIds), skillIds);
    co_await trimming;
}

// --- The task message -----------------------------------------------------------

std::optional<QString> AiAssistantTurnStart::ideContextSectionForMode(const AiCursorModeContract& contract)
{
    // Every mode gets the terminal section; debug mode alone puts analyzer errors in front of it.
    const std::optional<QString> terminal = m_neighbours.workspace.agentTerminalFilesSection();
    if (contract.mode != AiAgentMode::debug)
        return terminal;
    QStringList lines;
    int taken = 0;
    for (const AiAnalyzerProblem& problem : m_neighbours.workspace.analyzerProblems()) {
        if (problem.severity != QStringLiteral("error"))
            continue;
        // Warnings were skipped above, so only errors use up the limit. If the limit were 2, the
        // third error would find taken at 2 and end the loop. An error that yields no line still
        // uses a slot.
        if (taken++ >= debugAnalyzerErrorLimit)
            break;
        QString line = QStringLiteral("- ");
        const QString path = problem.filePath.trimmed();
        if (!path.isEmpty()) {
            line += QLatin1Char('`') + path;
            if (problem.line >= 1)
                line += QLatin1Char(':') + QString::number(problem.line);
            line += QStringLiteral("` — ");
        }
        line = (line + problem.message).trimmed();
        // With neither path nor message, only the dash remains after trimming, which has size 1
        // and is dropped. A path without a message is long enough to be kept.
        if (line.size() > 2)
            lines << line;
    }
    if (lines.isEmpty())
        return terminal;
    QString section = debugAnalyzerHeading + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
    const QString terminalText = trimmedOr(terminal);
    if (!terminalText.isEmpty())
        section += QStringLiteral("\n\n") + terminalText;
    return section.trimmed();
}

QCoro::Task<std::optional<QString>> AiAssistantTurnStart::resolveHarnessResumeSection(AiTurnContext context,
                                                                                     std::optional<AiTurnPlan> plan,
                                                                                     QString requestText)
{
    const ChatSessionModel* chat = m_pieces.chats.chatSessionById(context.chatId);
    if (!chat)
        co_return std::nullopt;
    // Read before the only await below, so the chat pointer is not needed once the coroutine has
    // been suspended.
    const AiHarnessCheckpoint checkpoint = chat->readHarnessCheckpoint();
    if (AiChatFreshnessHelper::isCheckpointEmpty(checkpoint))
        co_return std::nullopt;
    std::optional<QString> section;
    // The first matching case wins. An expired checkpoint yields an empty section, so it is
    // cleared without a word to the agent. The other two cases clear it and send an overlay about
    // the fresh start.
    if (AiChatFreshnessHelper::isCheckpointExpired(checkpoint.updatedAtMs)) {
        section = QString();
    } else if (AiChatFreshnessHelper::shouldDropCheckpointForUserMessage(analyzerHasProblems(), requestText)) {
        section = AiChatFreshnessHelper::freshBaselineOverlay(requestText);
    } else if (AiChatFreshnessHelper::shouldClearCheckpointForUnrelatedGoal(
                   checkpoint.goal, plan ? std::optional(plan->goal) : std::nullopt, checkpoint.openTodos,
                   requestText)) {
        section = AiChatFreshnessHelper::freshDistinctGoalOverlay(requestText);
    } else {
        co_return std::nullopt; // the checkpoint stays for a later turn
    }
    auto clearing = clearCheckpoint(context);
    co_await clearing;
    // Only after clearing is the empty section turned into null; returning earlier would leave the
    // expired checkpoint in place.
    if (section->trimmed().isEmpty())
        co_return std::nullopt;
    co_return section;
}

QString AiAssistantTurnStart::composeCursorTaskMessage(const AiTurnContext& context, int contextBudget,
                                                       const std::optional<QString>& resumeSection,
                                                       const AiCursorModeContract& contract,
                                                       const OrvaneCursorSkillContext& skillContext,
                                                       const std::optional<QString>& ideSection,
                                                       const AiUserRequest& request)
{
    const QString& requestText = request.text;
    AiActiveTurnSession* session = sessionOf(context);
    if (!session)
        return {};
    AiTurnConversation& conversation = m_neighbours.conversation;
    // The id on the session wins over the remembered one, which is used when the session has none
    // or a blank one.
    const QString agentId = hasText(session->cursorAgentId()) ? trimmedOr(session->cursorAgentId())
                                                            : trimmedOr(conversation.rememberedAgentId(context.chatId));
    // A follow-up needs both a known agent id and a conversation that is not due to start with a
    // fresh agent.
    const bool sticky = !agentId.isEmpty() && !conversation.startsFreshAgent(context.chatId);

    AiCursorTaskMessageOptions options;
    options.turnPlan = session->activeTurnPlan();
    if (session->activeReferenceLookup() && !session->activeReferenceLookup()->promptSection.trimmed().isEmpty())
        options.referenceLookupSection = session->activeReferenceLookup()->promptSection;
    options.workingMemorySection = conversation.workingMemorySection(context.chatId);
    // Recent turns, summary and history path go only to an agent that is not being continued. The
    // working memory above is sent in both cases.
    if (!sticky) {
        options.recentTurns = conversation.recentConversationTurns(context.chatId);
        options.conversationSummary = conversation.conversationSummary(context.chatId);
        options.conversationHistoryPath = conversation.conversationHistoryPath(context.chatId);
    }
    // Either source is enough: the mode's contract, or a plan that reads the message as a
    // question. An agent-mode turn can thus still be answer-only.
    options.answerOnly =
        contract.answerOnly || (session->activeTurnPlan() && session->activeTurnPlan()->intent == AiTurnIntent::question);
    options.harnessResumeSection = resumeSection;
    options.ideTerminalSessionsSection = ideSection;
    options.modeInstruction = contract.instruction;
    options.stickyAgentFollowUp = sticky;
    QString message = m_neighbours.agent.buildTaskMessage(contextBudget, requestText, skillContext, options);

    // Blank sections add nothing, not even empty lines, so the overlays below can be passed on
    // without testing them first.
    const auto append = [&message](const QString& section) {
        if (!section.trimmed().isEmpty())
            message += QLatin1Char('\n') + section + QLatin1Char('\n');
    };
    if (const std::optional<OrvaneStackMetaModel> meta = m_neighbours.workspace.stackMeta()) {
        append(OrvaneStackMetaHelper::webStackAgentOverlay(*meta));
        append(OrvaneStackMetaHelper::flutterFirebaseAgentOverlay(*meta));
        append(OrvaneStackMetaHelper::firebaseProjectScopeOverlay(m_neighbours.workspace.linkedFirebaseBinding()));
        append(OrvaneStackMetaHelper::orvaneBuilderIdeFeaturesOverlay(*meta));
    }
    const QString typeId = selectedProjectTypeId().value_or(QString());
    if (AiGreenfieldWebPlanHelper::shouldChunkPlan(m_neighbours.workspace.projectFileCount(), typeId, requestText))
        append(AiGreenfieldWebPlanHelper::harnessOverlay(typeId));
    // Taking the notice uses it up, so this method is not free of side effects: composing a second
    // time would no longer include it.
    const QString shellNotice = trimmedOr(session->takePendingShellNotice());
    if (!shellNotice.isEmpty())
        append(midTurnVerifyHeading + QLatin1Char('\n') + shellNotice);
    append(trimmedOr(request.notes));
    // Removes the newline that append leaves at the end.
    return message.trimmed();
}

// --- The road -------------------------------------------------------------------

QCoro::Task<std::optional<QString>> AiAssistantTurnStart::checkAgentKey()
{
    const SharedFuture<std::optional<QString>> check = startShared(m_neighbours.agent.validateApiKey());
    auto waiting = check.wait(std::chrono::duration_cast<std::chrono::milliseconds>(apiKeyCheckLimit));
    // The two optional levels mean different things. An empty outer one means the time limit
    // passed without an answer; an empty inner one means validation finished and reported no
    // problem.
    const std::optional<std::optional<QString>> answer = co_await waiting;
    if (!answer)
        co_return apiKeyCheckTimedOut;
    co_return *answer;
}

QCoro::Task<void> AiAssistantTurnStart::startAgentStream(AiTurnContext context, AiAgentTurnStartRequest request)
{
    AiTurnStopPath& stop = m_neighbours.stop;
    AiActiveTurnSession* session = sessionOf(context);
    if (!session)
        co_return;
    // Puts the text on the session as its failure before stopping the stream. This lambda is a
    // coroutine that reads its captures from the closure object, so the closure must outlive the
    // task; as a local awaited in this same function, it does.
    const auto stopWith = [this, &stop, context](const QString& text) -> QCoro::Task<void> {
        if (AiActiveTurnSession* current = sessionOf(context))
            current->fail(text);
        auto stopping = stop.stopStreaming(context, text);
        co_await stopping;
    };
    // The halted turn already carries its reason as composer error, so that text is passed on and
    // no new failure is recorded.
    if (session->billing().streamBillingHalted) {
        auto stopping = stop.stopStreaming(context, session->composerError().value_or(QString()));
        co_await stopping;
        co_return;
    }
    if (m_pieces.turns.isUserAbortedTurn(context.chatId)) {
        stop.finalizeAbortedOutgoingPipeline(context.chatId);
        co_return;
    }
    // Shared ownership lets the step coroutines hold the road themselves while they are suspended.
    auto road = std::make_shared<Road>();
    road->context = context;
    road->request = std::move(request);
    road->projectRoot = projectRoot();
    if (road->projectRoot.isEmpty()) {
        auto stopping = stopWith(projectFolderNotReadyText);
        co_await stopping;
        co_return;
    }
    road->workingFolder = m_neighbours.workspace.agentCwdForChat(context.chatId, road->projectRoot);
    // Trimmed once here; planning, billing and the task message all use this text. A blank message
    // is refused even if the request has images.
    road->request.user.text = road->request.user.text.trimmed();
    if (road->request.user.text.isEmpty()) {
        auto stopping = stopWith(enterMessageText);
        co_await stopping;
        co_return;
    }
    road->skipVerify = AiCursorVerifySkipHelper::shouldSkipVerifyForUserMessage(road->request.user.text);

    resetTurn(*session);
    const LifetimeGuard::Token alive = m_lifetime.token();
    // The earlier stream must be ended before this turn goes on, or its late output could mix with
    // the new answer.
    auto cancelling = session->cancelStreamSubscription();
    co_await cancelling;
    // The token has to be tested first, because sessionOf reads a member. The session is assigned
    // again here, as the old pointer may not have survived the await.
    if (!alive || !(session = sessionOf(context)))
        co_return;
    session->takeStreamSubscription();
    session->clearLastTouches();

    road->modelId = m_pieces.composer.resolvedFirebaseModelId();
    session->useModel(road->modelId);
    const std::optional<AiModelOption> model = AiModelCatalog::findById(road->modelId);
    // A model missing from the catalog is shown by its id.
    session->setTurnModelLabel(model ? model->label : road->modelId);
    // Cleared so that a failed key check does not leave the previous turn's parameters behind;
    // runSteps sets new ones after the check.
    session->setCursorTurnModelParams(std::nullopt);
    session->setOrchestrationDisplayActive(true);
    setPhase(context, planningPhase, true);

    // The error is kept as text because co_await is not allowed inside a catch handler; the
    // failure is handled after the try block.
    std::optional<QString> failure;
    try {
        auto running = runSteps(road);
        co_await running;
    } catch (const std::exception& error) {
        failure = ErrorText::of(error);
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    m_trimmedSkillContexts.remove(context.chatId);
    if (!failure || !alive)
        co_return;
    warnTurnStart(QStringLiteral("ControllerAiAssistant._startCursorAgentStream: ") + *failure + QLatin1Char('\n'));
    // Only exceptions come this way. A step that fails in an expected manner ends the turn itself
    // and returns normally, so the turn is not finished twice.
    auto failing = stop.finishCursorTurnAfterFailure(context, *failure);
    co_await failing;
}

QCoro::Task<void> AiAssistantTurnStart::runSteps(std::shared_ptr<Road> road)
{
    const AiTurnContext context = road->context;
    AiTurnStopPath& stop = m_neighbours.stop;
    // After an await this token is tested before aborted or sessionOf, since both read members of
    // this object.
    const LifetimeGuard::Token alive = m_lifetime.token();
    // For steps that report failure only as false: the reason is taken from the composer error on
    // the session, or is empty if there is none.
    const auto failWithComposerError = [this, &stop, context]() -> QCoro::Task<void> {
        const AiActiveTurnSession* session = sessionOf(context);
        const QString error = session ? session->composerError().value_or(QString()) : QString();
        auto failing = stop.finishCursorTurnAfterFailure(context, error);
        co_await failing;
    };

    m_pieces.composer.refreshEffectiveSkill(false);

    auto checking = checkAgentKey();
    const std::optional<QString> keyFailure = co_await checking;
    if (!alive)
        co_return;
    AiActiveTurnSession* session = sessionOf(context);
    if (!session)
        co_return;
    if (hasText(keyFailure)) {
        warnTurnStart(QStringLiteral("ControllerAiAssistant._setCursorComposerError: ") + *keyFailure);
        AiCursorComposerError::setCursorComposerError(*session, *keyFailure);
        auto failing = stop.finishCursorTurnAfterFailure(context, *keyFailure);
        co_await failing;
        co_return;
    }

    // Uses whatever plan the session has at this point; the parameters are worked out again once
    // the planner has run.
    session->setCursorTurnModelParams(resolveCursorTurnModelParams(context, road->modelId, road->request.user.text));

    const QList<QStringList> contents{{AiCursorVerifyOrchestrator::userRequestSection(road->request.user.text)}};
    // Comes before planning and skill loading, so a refused balance ends the turn before that
    // work. Only the user's request is given as content, as the full message does not exist yet.
    auto beginning = m_pieces.billing.ensureSufficientBalanceForCursorTurn(context.chatId, contents,
                                                                           road->request.projectId);
    const bool begun = co_await beginning;
    if (!alive)
        co_return;
    if (!begun) {
        // False covers two cases. An aborted turn returns quietly; otherwise the turn is finished
        // with the composer error.
        if (aborted(context))
            co_return;
        auto failing = failWithComposerError();
        co_await failing;
        co_return;
    }

    if (aborted(context))
        co_return;
    auto planning = runOrvaneTurnPlannerIfNeeded(context, road->workingFolder, road->request.user.text);
    co_await planning;
    if (!alive || aborted(context))
        co_return;

    session = sessionOf(context);
    // Both the flag and a non-blank prompt are needed. If the lookup asks for a clarification but
    // has no question to show, the turn goes on to the agent.
    if (const std::optional<AiReferenceLookupResult>& lookup = session->activeReferenceLookup();
        lookup && lookup->needsClarification && hasText(lookup->clarificationPrompt)) {
        auto answering = answerClarification(road, lookup->clarificationPrompt->trimmed());
        co_await answering;
        co_return;
    }

    // Must precede the budget step, which relies on the skill token count recorded here.
    auto preparing = prepareSkillContext(road);
    co_await preparing;
    if (!alive || aborted(context))
        co_return;

    // This object is passed along so that the budget step can ask it to trim the skills.
    auto finalizing = m_neighbours.budget.finalizeContextBudgetForCursorSend(context, road->workingFolder, *this);
    const bool fits = co_await finalizing;
    if (!alive || aborted(context))
        co_return;
    if (!fits) {
        auto failing = failWithComposerError();
        co_await failing;
        co_return;
    }
    // A trimmed context takes the place of the one loaded first; without this the message would
    // carry the skills that were too large.
    if (const auto trimmed = m_trimmedSkillContexts.constFind(context.chatId); trimmed != m_trimmedSkillContexts.cend())
        road->skillContext = *trimmed;

    session = sessionOf(context);
    const bool question = session->activeTurnPlan() && session->activeTurnPlan()->intent == AiTurnIntent::question;
    // A plan with question intent or a composer in ask mode shows the thinking phase, anything
    // else the executing phase.
    setPhase(context, question || controllerEffectiveMode() == AiAgentMode::ask ? thinkingPhase : executingPhase, true);

    // Run before composing, as an outdated or unrelated checkpoint is cleared here and its overlay
    // becomes part of the message.
    auto resuming = resolveHarnessResumeSection(context, session->activeTurnPlan(), road->request.user.text);
    const std::optional<QString> resume = co_await resuming;
    if (!alive || aborted(context))
        co_return;
    road->contract = modeContractForTurn(context);
    const std::optional<QString> ideSection = ideContextSectionForMode(road->contract);
    const QString taskMessage =
        composeCursorTaskMessage(context, m_neighbours.budget.contextTokenBudget(), resume, road->contract,
                                 road->skillContext, ideSection, road->request.user);
    session = sessionOf(context);
    // Repeated because the plan now exists and can change the outcome. The send below reads these
    // parameters from the session.
    session->setCursorTurnModelParams(resolveCursorTurnModelParams(context, road->modelId, road->request.user.text));

    auto running = m_neighbours.runner.runCursorAgentSend(context.chatId, road->request.images, taskMessage,
                                                          road->modelId, road->request.projectId,
                                                          road->workingFolder, session->cursorTurnModelParams());
    co_await running;
    // Only the lifetime is tested here; runAfterStream begins with the abort test and decides
    // itself what a failed stream means.
    if (!alive)
        co_return;
    auto finishing = runAfterStream(road);
    co_await finishing;
}

QCoro::Task<void> AiAssistantTurnStart::prepareSkillContext(std::shared_ptr<Road> road)
{
    const AiTurnContext context = road->context;
    AiTurnContextBudget& budget = m_neighbours.budget;
    // Not tested for null, because runSteps calls this directly after ruling out an aborted turn.
    // Another caller would have to do the same.
    AiActiveTurnSession* session = sessionOf(context);
    const QStringList skillIds = skillIdsForTurn(context);
    setPhase(context, resolvingPhase, true);

    const int skillBudget = AiContextBudgetHelper::orvaneSkillBudgetForTurn(appContainer().read(localKeyValueStore),
        m_pieces.composer.contextTokens(), budget.contextTokenBudget(), budget.agentToolNames(context.chatId),
        road->workingFolder);
    const AiSkillTurnSignals signals = skillSignalsForBudget(buildSkillTurnSignals(skillIds), skillBudget);
    const std::optional<AiTurnPlan> plan = turnPlanForBudget(session->activeTurnPlan(), skillBudget);
    const QString typeId = selectedProjectTypeId().value_or(QString());
    const LifetimeGuard::Token alive = m_lifetime.token();
    // The first argument is true if either full-context flag survived the budget test; the
    // trimming load passes false instead.
    auto loading = m_neighbours.agent.prepareTurn(signals.fullSkillContext || signals.fullDesignContext,
                                                  road->workingFolder, typeId, signals, skillIds, skillBudget, plan);
    // Written before the lifetime test, which works because this coroutine shares ownership of the
    // road and touches no member here.
    road->skillContext = co_await loading;
    if (!alive || !sessionOf(context))
        co_return;
    // Only the private text is counted. The usage report is then invalidated before it is
    // persisted, so that the stored figures include the skills.
    budget.setSkillPromptTokens(context.chatId,
                                m_pieces.composer.contextTokens().estimateTokens(road->skillContext.privateText));
    budget.invalidateContextUsageReport();
    auto persisting = budget.persistContextUsageForChat(context.chatId);
    co_await persisting;
    if (!alive || !sessionOf(context))
        co_return;

    // The interface gets the project root, while the stack is prepared in the working folder,
    // which may be a separate one for this chat.
    m_neighbours.agent.attachWorkspaceToUi(road->projectRoot);
    auto stack = m_neighbours.workspace.prepareStackInfrastructure(road->workingFolder, typeId);
    co_await stack;
}

QCoro::Task<void> AiAssistantTurnStart::answerClarification(std::shared_ptr<Road> road, QString question)
{
    const AiTurnContext context = road->context;
    AiActiveTurnSession* session = sessionOf(context);
    // The question is no billable work: the turn's billing settles before the
    // question reaches the stream, with no work done and nothing to charge.
    session->dropEstimateFloor();
    const LifetimeGuard::Token alive = m_lifetime.token();
    auto settling = m_pieces.billing.maybeFlushStreamBilling(context.chatId);
    co_await settling;
    // Settling has suspended, so the session is fetched again before the question is added to it.
    if (!alive || !(session = sessionOf(context)))
        co_return;
    // The question enters as an ordinary stream chunk and is read back with the rest of the leg,
    // so the finished answer equals the text in the stream.
    session->appendStreamingChunk(question);
    const QString answer = session->streamingLegText();
    auto finishing = m_pieces.finish.finishAgentStream(context, road->request.projectId, answer, true);
    co_await finishing;
}

QCoro::Task<void> AiAssistantTurnStart::runAfterStream(std::shared_ptr<Road> road)
{
    const AiTurnContext context = road->context;
    const QString chatId = context.chatId;
    const QString projectId = road->request.projectId;
    AiTurnStopPath& stop = m_neighbours.stop;
    AiTurnFinishSteps& finish = m_pieces.finish;
    const LifetimeGuard::Token alive = m_lifetime.token();

    if (aborted(context))
        co_return;
    // True means this call has already ended the turn, so nothing more may be done with it.
    auto transport = stop.abortTurnOnCursorStreamTransportFailure(context, projectId, road->projectRoot);
    const bool transportEnded = co_await transport;
    if (!alive || transportEnded || !sessionOf(context))
        co_return;

    AiActiveTurnSession* session = sessionOf(context);
    const QStringList chatEdited = m_neighbours.conversation.chatEditedFilePaths(chatId);
    // An error alone does not decide. Edited files, tool calls and streamed text are weighed too,
    // so a turn that produced something can go on despite its error.
    if (AiCursorHarnessPolicy::shouldFailCursorSendAfterError(hasText(session->composerError()), !chatEdited.isEmpty(),
                                                              !session->cursorEditedPaths().isEmpty(),
                                                              session->sawToolCall(), session->streamingLegText())) {
        auto failing = stop.finishCursorTurnAfterFailure(context, session->composerError().value_or(QString()));
        co_await failing;
        co_return;
    }
    if (aborted(context))
        co_return;
    // Remembered now because the failure is cleared near the end. It keeps the turn from the soft
    // exit and the critic, and makes the final call report no success.
    const bool hadError = hasText(sessionOf(context)->composerError());

    // The stream's usage is settled before the file work and the critic, which can still end the
    // turn early.
    auto flushing = m_pieces.billing.maybeFlushStreamBilling(chatId);
    co_await flushing;
    if (!alive || aborted(context))
        co_return;

    // Work in a separate folder is only marked as pending, with no refresh or reload here. Work in
    // the project itself refreshes the workspace and reloads the file models.
    if (road->workingFolder != road->projectRoot) {
        auto marking = m_neighbours.workspace.markWorktreePendingAfterTurn(context, projectId, road->projectRoot);
        co_await marking;
    } else {
        auto refreshing = finish.refreshWorkspaceAfterCursorTurn(context, road->projectRoot);
        co_await refreshing;
        if (!alive)
            co_return;
        // A failed reload is logged and the turn continues, since the agent's answer is already
        // there.
        std::optional<QString> reloadFailure;
        try {
            auto reloading = m_neighbours.workspace.reloadDiskFileModels();
            co_await reloading;
        } catch (const std::exception& error) {
            reloadFailure = ErrorText::of(error);
        }
        if (reloadFailure)
            warnTurnStart(QStringLiteral("ControllerAiAssistant._startCursorAgentStream reloadDisk: ") + *reloadFailure);
    }
    if (!alive || !sessionOf(context))
        co_return;

    auto reverting = finish.revertAskModeUnauthorizedWrites(context);
    const int reverted = co_await reverting;
    if (!alive || !sessionOf(context))
        co_return;
    // One reverted file gives "1 file change." and three give "3 file changes."
    if (reverted > 0)
        warnTurnStart(QStringLiteral("Ask mode blocked %1 file change%2.").arg(reverted).arg(reverted == 1 ? QString() : QStringLiteral("s")));
    // Runs after the revert, so the paths are noted once unauthorised ask-mode writes have been
    // dealt with.
    finish.noteCursorTurnPathsForCloudSync(context);

    session = sessionOf(context);
    // The answer is the first source that has text: the stream, a summary of edited files if a
    // tool was called, or else the composer error, and last the agent's own summary.
    QString answer = session->streamingLegText().trimmed();
    bool usedFallback = false;
    // Appends to the stream and reads the whole leg back, so answer matches what the session
    // holds. The error text below is the exception: it becomes the answer without entering the
    // stream.
    const auto appendAnswer = [&session, &answer](const QString& text) {
        session->appendStreamingChunk(text);
        answer = session->streamingLegText().trimmed();
    };
    if (answer.isEmpty() && session->sawToolCall()) {
        appendAnswer(AiCursorWhatChangedHelper::buildFallbackSummary(m_neighbours.conversation.chatEditedFilePaths(chatId),
                                                                    session->cursorEditedPaths()));
        usedFallback = true;
    } else if (answer.isEmpty()) {
        answer = trimmedOr(session->composerError());
    }
    if (answer.isEmpty() && hasText(session->agentSummaryText()))
        appendAnswer(trimmedOr(session->agentSummaryText()));
    // Reached when there was no text, error or summary from any source; the turn then stops with
    // the empty-response error instead of finishing with a blank answer.
    if (answer.isEmpty()) {
        AiCursorComposerError::setCursorComposerError(*session, emptyResponse);
        auto stopping = stop.stopStreaming(context, session->composerError().value_or(QString()));
        co_await stopping;
        co_return;
    }

    const QStringList openTodos = finish.openHarnessTodosForTurn(context);
    // A tool call alone counts as work done, even if no edited path was recorded.
    const bool hadEdits = session->sawToolCall() || !m_neighbours.conversation.chatEditedFilePaths(chatId).isEmpty() ||
                          !session->cursorEditedPaths().isEmpty();
    if (!hadError) {
        AiCursorHarnessPolicy::SoftExitInputs inputs;
        inputs.designBriefRequired = session->activeTurnPlan() && session->activeTurnPlan()->designBriefRequired;
        inputs.designBriefPresent = AiCursorHarnessPolicy::hasDesignBrief(answer);
        inputs.workDone = hadEdits;
        inputs.openTodosPresent = !openTodos.isEmpty();
        inputs.userFacingSummaryPresent = AiCursorHarnessPolicy::hasUserFacingSummary(answer);
        inputs.fallbackSummaryUsed = usedFallback;
        inputs.enabled = true;
        // The soft exit skips the critic and clears the checkpoint instead of saving one, so the
        // next turn has nothing to resume. The plan body and a pending mode switch are still
        // handled.
        if (AiCursorHarnessPolicy::shouldSoftEarlyExit(inputs)) {
            auto clearing = clearCheckpoint(context);
            co_await clearing;
            if (!alive || !sessionOf(context))
                co_return;
            finish.storePlanBodyAfterTurn(context, answer);
            applyPendingSdkModeSwitch(context);
            auto finishing = finish.finishAgentStream(context, projectId, answer, true);
            co_await finishing;
            co_return;
        }
        if (road->contract.runsHarnessCritic) {
            auto criticising = m_neighbours.critic.runCursorHarnessCriticAndFix(context, road->skipVerify);
            co_await criticising;
            if (!alive || aborted(context))
                co_return;
            // The critic may have streamed a new leg, which then replaces the answer. A blank leg
            // keeps the earlier text, so the turn cannot lose its answer here.
            const QString leg = sessionOf(context)->streamingLegText().trimmed();
            if (!leg.isEmpty())
                answer = leg;
        }
    }

    // Stored after the critic, so that the plan body comes from the final answer.
    finish.storePlanBodyAfterTurn(context, answer);
    applyPendingSdkModeSwitch(context);
    auto checkpointing = finish.persistHarnessCheckpointAfterTurn(context, finish.openHarnessTodosForTurn(context));
    co_await checkpointing;
    if (!alive || !(session = sessionOf(context)))
        co_return;
    if (hadError) {
        // The answer is shown; the error that came with it is not.
        session->clearFailure();
    }
    // Uses the remembered flag, as the session no longer shows the error after clearFailure.
    auto finishing = finish.finishAgentStream(context, projectId, answer, !hadError);
    co_await finishing;
}
