// The bounded preparation of an outgoing turn, its mode routing and reference
// lookup, and the outgoing contents.

#include "controller/ai_assistant_controller/context/ai_assistant_outgoing_context.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer_draft.h"
#include "controller/ai_assistant_controller/context/ai_assistant_conversation_context.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "infra/async/shared_future.h"
#include "infra/error/error_text.h"
#include "services/ai/turn/ai_turn_mode_router.h"

#include <QDebug>

#include <exception>

namespace {

const QString prepareName = QStringLiteral("ControllerAiAssistant._prepareContextForOutgoingTurn: ");
const QString lookupName = QStringLiteral("ControllerAiAssistant._refreshReferenceLookupForOutgoingTurn: ");

// Modes that need a folder from the agent worktrees; a turn in any other mode skips that step,
// even when a project folder is open.
bool editsProject(AiAgentMode mode)
{
    return mode == AiAgentMode::agent || mode == AiAgentMode::debug || mode == AiAgentMode::multitask;
}

} // namespace

AiAssistantOutgoingContext::AiAssistantOutgoingContext(Pieces pieces, AiOutgoingContextSide& side,
                                                       AiOutgoingWorkspaceSide& workspace,
                                                       AiAgentWorktrees& worktrees)
    : m_pieces(pieces), m_side(side), m_workspace(workspace), m_worktrees(worktrees)
{
}

bool AiAssistantOutgoingContext::aborted(const AiTurnContext& context) const
{
    return m_pieces.turns.isUserAbortedTurn(context.chatId);
}

void AiAssistantOutgoingContext::patchOutgoingPrepDisplay(AiActiveTurnSession& session, const QString& phase)
{
    // Does nothing for a turn that is not streaming, and does not refresh the UI by itself: a
    // caller that needs the text shown at once must notify the host afterwards.
    if (session.isStreaming())
        session.showStatus(phase);
}

QCoro::Task<AiContextPlan> AiAssistantOutgoingContext::prepareContextForOutgoingTurn(AiTurnContext context,
                                                                                     QString message)
{
    // The body runs on by itself: a passed bound ends only this wait.
    const SharedFuture<AiContextPlan> body = startShared(prepareContextForOutgoingTurnBody(context, message));
    // Stays empty when the bound passes, which tells a time-out apart from a body that finished
    // with its (also empty) plan. A failure arrives as an exception instead; each of the three
    // ends in a plan for the caller.
    std::optional<AiContextPlan> plan;
    try {
        auto waiting = body.wait(std::chrono::duration_cast<std::chrono::milliseconds>(preparationBound));
        plan = co_await waiting;
    } catch (const std::exception& error) {
        qWarning().noquote() << prepareName + ErrorText::of(error) + QLatin1Char('\n')
                                    + QStringLiteral("(no stack)");
        co_return AiContextPlan{};
    } catch (...) {
        qWarning().noquote() << prepareName + QStringLiteral("unknown error") + QLatin1Char('\n')
                                    + QStringLiteral("(no stack)");
        co_return AiContextPlan{};
    }
    if (!plan) {
        qWarning().noquote() << prepareName + QStringLiteral("timed out");
        co_return AiContextPlan{};
    }
    if (aborted(context)) {
        // Reached only when the body finished in time. The finisher is optional, so without one a
        // stopped turn just gets the empty plan.
        if (m_finishAbortedPipeline)
            m_finishAbortedPipeline->finalizeAbortedOutgoingPipeline(context.chatId);
        co_return AiContextPlan{};
    }
    co_return *plan;
}

QCoro::Task<AiContextPlan> AiAssistantOutgoingContext::prepareContextForOutgoingTurnBody(AiTurnContext context,
                                                                                         QString message)
{
    AiAssistantTurns& turns = m_pieces.turns;
    // Routing goes first because the mode it stores decides below whether a worktree is needed.
    auto routing = routeModeForTurn(context, message);
    co_await routing;
    if (aborted(context))
        co_return AiContextPlan{};

    const AiAgentMode mode = m_pieces.composer.modeForTurn(turns.turnFor(context));
    const std::optional<ProjectModel> project = m_pieces.host.selectedProject();
    const QString projectId = project ? project->uid : QString();
    const QString projectFolder = m_workspace.ideProjectFolder().value_or(QString()).trimmed();
    if (editsProject(mode) && !projectId.isEmpty() && !projectFolder.isEmpty()) {
        auto ensuring = m_worktrees.ensureAgentWorktreeForTurn(context, projectId, projectFolder);
        const std::optional<QString> folder = co_await ensuring;
        // A refusal ends the preparation here: the error goes to the composer, and neither
        // compaction nor the lookup runs.
        if (!folder) {
            m_pieces.draft.setComposerError(worktreeRefusal);
            co_return AiContextPlan{};
        }
    }

    m_pieces.composer.raiseContextRevision();
    m_side.invalidateContextCaches();
    m_side.bindEstimatorModel(m_pieces.composer.selectedModelId());
    {
        AiActiveTurnSession& session = turns.turnFor(context);
        // The lookup may return early, fail or run late without storing a result, so the old one
        // is removed first; otherwise the turn could keep references found for an earlier message.
        session.clearPlanAndLookup();
    }

    if (aborted(context))
        co_return AiContextPlan{};
    m_pieces.composer.initFirebaseForComposer();
    turns.turnFor(context).useModel(m_pieces.composer.resolvedFirebaseModelId());
    if (aborted(context))
        co_return AiContextPlan{};

    // A compaction failure is held back until the status line has moved on to the planning phase,
    // then thrown again, so the lookup is skipped and prepareContextForOutgoingTurn logs the
    // error.
    std::exception_ptr compactionFailure;
    try {
        auto compacting = m_side.prepareContextCompactionForSend(context.chatId);
        co_await compacting;
    } catch (...) {
        compactionFailure = std::current_exception();
    }
    if (AiActiveTurnSession& session = turns.turnFor(context); session.isStreaming()) {
        patchOutgoingPrepDisplay(session, QStringLiteral("Planning turn…"));
        m_pieces.host.notifyUi();
    }
    if (compactionFailure)
        std::rethrow_exception(compactionFailure);

    if (aborted(context))
        co_return AiContextPlan{};
    // Asked here only to choose the status text; the lookup task asks again itself and returns
    // early on a no.
    if (shouldLookUp(context, message))
        patchOutgoingPrepDisplay(turns.turnFor(context), QStringLiteral("Scanning workspace…"));
    // The lambda captures nothing and takes its values as parameters, since parameters are copied
    // into the coroutine frame while captures would die with the temporary lambda. Its bool gives
    // the wait a value to carry: an empty optional means the 12 s passed, and the task can then
    // still store its result on the turn when it ends.
    const SharedFuture<bool> lookingUp = startShared([](AiAssistantOutgoingContext* self, AiTurnContext ctx,
                                                        QString text) -> QCoro::Task<bool> {
        auto refreshing = self->refreshReferenceLookupForOutgoingTurn(ctx, text);
        co_await refreshing;
        co_return true;
    }(this, context, message));
    auto waiting = lookingUp.wait(std::chrono::duration_cast<std::chrono::milliseconds>(lookupBound));
    if (!(co_await waiting))
        qWarning().noquote() << lookupName + QStringLiteral("timed out");
    if (!aborted(context))
        m_pieces.host.notifyUi();
    co_return AiContextPlan{};
}

QCoro::Task<void> AiAssistantOutgoingContext::routeModeForTurn(AiTurnContext context, QString message)
{
    AiAssistantTurns& turns = m_pieces.turns;
    AiAssistantComposer& composer = m_pieces.composer;
    // Read before the new route is stored, since the router takes the chat's last mode as an
    // input.
    const std::optional<AiAgentMode> previousRoute = composer.routeModeForChat(context.chatId);
    const bool analyzerErrors = m_workspace.hasAnalyzerErrors();
    AiActiveTurnSession& session = turns.turnFor(context);
    const bool attachments = session.turnHasAttachments() || !m_pieces.draft.pendingAttachments().isEmpty();
    patchOutgoingPrepDisplay(session, QStringLiteral("Routing mode…"));
    const AiTurnModeRouteOutcome outcome =
        AiTurnModeRouter::route(analyzerErrors, composer.agentMode(), attachments, previousRoute, message);
    // A stopped turn leaves before the composer, the turn and the chat's stored route are changed.
    if (aborted(context))
        co_return;
    const AiAgentMode routed = outcome.route.effectiveMode;
    // Kept before the setter overwrites it, for the notice: going from agent to debug shows one,
    // agent to agent shows none, and neither does a route that ends in autoMode.
    const AiAgentMode previous = composer.effectiveAgentMode();
    composer.setEffectiveAgentMode(routed);
    turns.turnFor(context).routeTo(routed);
    composer.setRouteModeForChat(context.chatId, routed);
    if (routed != previous && routed != AiAgentMode::autoMode)
        composer.showEffectiveModeNotice(composer.agentMode() == AiAgentMode::autoMode, previous, routed);
    qInfo().noquote() << QStringLiteral("AiTurnModeRouter: ") + outcome.route.toString();
    patchOutgoingPrepDisplay(turns.turnFor(context), QStringLiteral("Preparing turn…"));
}

bool AiAssistantOutgoingContext::shouldLookUp(const AiTurnContext& context, const QString& message)
{
    return AiReferenceLookupHelper::shouldRunForMessage(m_pieces.draft.composerContextChipPaths(),
                                                        m_pieces.conversation.editedFilePathsForChat(context.chatId),
                                                        conversationTextsForRelevance(), message);
}

QCoro::Task<void> AiAssistantOutgoingContext::refreshReferenceLookupForOutgoingTurn(AiTurnContext context,
                                                                                    QString message)
{
    QString root = m_workspace.indexWorkspaceFolder().value_or(QString()).trimmed();
    // The IDE folder stands in only when the index has no folder set. An index folder that is set
    // but blank leaves root empty, and the lookup ends there.
    if (!m_workspace.indexWorkspaceFolder())
        root = m_workspace.ideProjectFolder().value_or(QString()).trimmed();
    if (root.isEmpty())
        co_return;
    if (!shouldLookUp(context, message))
        co_return;
    // A later project of the same name replaces an earlier one.
    AiLinkedProjects byName;
    for (const auto& [rawName, rawPath] : m_workspace.dashboardProjects()) {
        const QString name = rawName.trimmed();
        const QString path = rawPath.trimmed();
        if (name.isEmpty() || path.isEmpty())
            continue;
        // The replaced entry keeps its place: (app, /a), (web, /w), (app, /b) becomes (app, /b),
        // (web, /w). Names are compared after trimming, and entries with a blank name or folder
        // never get here.
        auto same = std::find_if(byName.begin(), byName.end(), [&](const auto& entry) { return entry.first == name; });
        if (same != byName.end())
            same->second = path;
        else
            byName.append({name, path});
    }
    auto looking = m_workspace.lookup(m_pieces.draft.composerContextChipPaths(),
                                      m_pieces.conversation.editedFilePathsForChat(context.chatId), byName, root,
                                      message);
    const AiReferenceLookupResult result = co_await looking;
    // Looked up after the wait, so no turn reference is held across it. An empty result is stored
    // as none, which readers can test without looking inside.
    AiActiveTurnSession& session = m_pieces.turns.turnFor(context);
    session.setReferenceLookup(result.isEmpty() ? std::nullopt : std::optional(result));
}

QStringList AiAssistantOutgoingContext::conversationTextsForRelevance()
{
    // Work bound to a turn reads that turn's own agent context; without one, the messages
    // currently held by the chats piece serve.
    const AiActiveTurnSession* bound = m_pieces.turns.boundTurn();
    const QList<MessageModel>& messages = bound && bound->agentContextMessages() ? *bound->agentContextMessages()
                                                                               : m_pieces.chats.messages();
    QStringList texts;
    // With 30 messages the texts start at index 18; with 5 the difference is negative and the
    // start is 0, so all 5 are taken, in list order.
    const qsizetype from = std::max<qsizetype>(0, messages.size() - relevanceMessageCount);
    for (qsizetype i = from; i < messages.size(); ++i)
        texts << messages.at(i).content;
    return texts;
}
