/*
 * Answers the context window's questions by reading the assistant's pieces and the workspace
 * controllers at the moment of the call; nothing is cached here. Chat, turn and composer answers
 * come through the chat parts, the project file count through the context parts, and the editor
 * and code index answers through the application container. Missing data turns into nullopt, an
 * empty string, 0 or false, so readers need no knowledge of the controllers. Three methods act
 * instead of answering: replaceChat, updateChatSession and billSummaryUsage.
 */
#include "controller/ai_assistant_controller/road/ai_context_window_sources.h"

#include "controller/ai_assistant_controller/composer/ai_assistant_composer_draft.h"
#include "controller/ai_assistant_controller/context/ai_assistant_outgoing_context.h"
#include "controller/ai_assistant_controller/context/ai_assistant_project_files.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_stream_events.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_parts.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_session_reset.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/ai_assistant_controller/billing/ai_assistant_billing.h"
#include "model/project/project_model.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/cursor_workspace_controller/controller_cursor_workspace.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "services/ai/context/ai_cursor_verify_orchestrator.h"
#include "services/ai/models/cursor_model_thinking_helper.h"
#include "services/ide/workspace_diagnostics_source.h"

// The pointer can be null for an unknown id; agentModeForChat below relies on testing it.
const ChatSessionModel* AiAssistantContextSources::chatById(const QString& chatId) const
{
    return m_chatParts.chats().chatSessionById(chatId);
}

std::optional<QString> AiAssistantContextSources::selectedChatId() const
{
    return m_chatParts.chats().selectedChatId();
}

std::optional<QString> AiAssistantContextSources::boundChatId() const
{
    return m_chatParts.turns().resolvedBoundChatId();
}

std::optional<QString> AiAssistantContextSources::contextUsageChatId() const
{
    return m_chatParts.turns().contextUsageChatId();
}

// These are the messages on display. The bound turn may belong to another chat, and its own
// messages come from boundTurnContextMessages.
QList<MessageModel> AiAssistantContextSources::displayMessages() const
{
    return m_chatParts.chats().messages();
}

// nullopt covers two cases: no turn is bound, or the bound turn has no captured messages.
std::optional<QList<MessageModel>> AiAssistantContextSources::boundTurnContextMessages() const
{
    const AiActiveTurnSession* bound = m_chatParts.turns().boundTurn();
    return bound ? bound->agentContextMessages() : std::nullopt;
}

QString AiAssistantContextSources::promptText() const
{
    return m_chatParts.composerDraft().promptText();
}

bool AiAssistantContextSources::turnStreaming() const
{
    return m_chatParts.turns().isTurnStreaming();
}

QString AiAssistantContextSources::streamText() const
{
    return m_chatParts.turns().turn().currentStreamText();
}

// Asks about one given chat, where turnStreaming takes no chat. A chat without a turn session
// counts as not streaming.
bool AiAssistantContextSources::chatStreams(const QString& chatId) const
{
    const AiActiveTurnSession* turn = m_chatParts.turns().findTurn(chatId);
    return turn && turn->isStreaming();
}

// Works on a copy of the list and hands it back whole, so the change goes through setChatList. The
// entry keeps its place: replacing b in a, b, c gives a, new b, c. An unknown uid adds nothing,
// though the unchanged list is still set.
void AiAssistantContextSources::replaceChat(const ChatSessionModel& chat)
{
    QList<ChatSessionModel> chats = m_chatParts.chats().chatList();
    for (ChatSessionModel& entry : chats)
        if (entry.uid == chat.uid)
            entry = chat;
    m_chatParts.chats().setChatList(std::move(chats));
}

// Returns the session's own task, so awaiting it waits for the update itself.
QCoro::Task<void> AiAssistantContextSources::updateChatSession(ChatSessionModel chat)
{
    return m_chatParts.session().updateChatSession(std::move(chat));
}

// The cost of a summary goes to the chat named by the caller, whichever chat is selected, and
// under the meta category, which keeps it apart from other categories of turn usage.
QCoro::Task<void> AiAssistantContextSources::billSummaryUsage(QString chatId, AiCursorUsage usage, QString note)
{
    return m_chatParts.billing().billCursorVertexUsage(AiTurnContext{chatId}, TurnBillingCategory::meta,
                                                       usage.toVertexUsage(), std::move(note));
}

bool AiAssistantContextSources::autoModel() const
{
    return m_chatParts.composer().autoModel();
}

bool AiAssistantContextSources::maxMode() const
{
    return m_chatParts.composer().maxMode();
}

QString AiAssistantContextSources::selectedModelId() const
{
    return m_chatParts.composer().selectedModelId();
}

int AiAssistantContextSources::contextTokenBudget() const
{
    return m_chatParts.composer().contextTokenBudget();
}

QString AiAssistantContextSources::resolvedModelId() const
{
    return m_chatParts.composer().resolvedFirebaseModelId();
}

// Resolves the parameters from the composer's present choices, but for the model and prompt the
// caller passes in, which may differ from the selected ones. The mode is the effective one, the
// same that previewEffectiveMode reports, not the plain agentMode.
AiCursorTurnModelParams AiAssistantContextSources::turnModelParams(const QString& modelId,
                                                                   const QString& promptText) const
{
    const AiAssistantComposer& composer = m_chatParts.composer();
    // There may be no diagnostics source at all. That counts as no problems, just like a source
    // with an empty list; a single diagnostic is enough to set the flag.
    const WorkspaceDiagnosticsSource* analyzer = WorkspaceDiagnosticsSource::current();
    const bool problems = analyzer && !analyzer->diagnostics().isEmpty();
    return AiCursorTurnModelParamsResolver::resolve(problems, AiAgentModeX::id(composer.effectiveAgentMode()),
                                                    composer.fastMode(), composer.maxMode(), modelId, QString(),
                                                    composer.modelEffort(), promptText, composer.thinkingEnabled());
}

qint64 AiAssistantContextSources::contextRevision() const
{
    return m_chatParts.composer().contextRevision();
}

AiAgentMode AiAssistantContextSources::agentMode() const
{
    return m_chatParts.composer().agentMode();
}

AiAgentMode AiAssistantContextSources::previewEffectiveMode() const
{
    return m_chatParts.composer().effectiveAgentMode();
}

// An unknown chat and a chat that stores no mode look the same to the caller, who has to pick the
// mode to fall back on.
std::optional<AiAgentMode> AiAssistantContextSources::agentModeForChat(const QString& chatId) const
{
    const ChatSessionModel* chat = chatById(chatId);
    if (!chat || chat->agentModeId.isEmpty())
        return std::nullopt;
    return AiAgentModeX::fromId(chat->agentModeId);
}

QStringList AiAssistantContextSources::effectiveSkillIds() const
{
    return m_chatParts.composer().effectiveSkillIds();
}

// Gives the same list as effectiveSkillIds; the interface asks for the two separately, but here
// they cannot differ.
QStringList AiAssistantContextSources::projectContextSkillIds() const
{
    return m_chatParts.composer().effectiveSkillIds();
}

// A chat with no recorded usage gives nullopt and not a usage of zeros, so "not known yet" stays
// distinct from "nothing used".
std::optional<AiCursorUsage> AiAssistantContextSources::cursorUsageForChat(const QString& chatId) const
{
    const auto& usage = m_chatParts.streamEvents().lastCursorUsageByChat();
    const auto it = usage.constFind(chatId);
    return it == usage.constEnd() ? std::nullopt : std::optional(*it);
}

// An entry that holds an empty list is still returned as a list; nullopt means that no tools were
// recorded for the chat.
std::optional<QStringList> AiAssistantContextSources::toolNamesForChat(const QString& chatId) const
{
    const auto& names = m_chatParts.streamEvents().agentToolNamesByChat();
    const auto it = names.constFind(chatId);
    return it == names.constEnd() ? std::nullopt : std::optional(*it);
}

// No count per chat is kept here, so callers get nullopt for every chat and must be able to do
// without it.
std::optional<qint64> AiAssistantContextSources::skillPromptTokensForChat(const QString&) const
{
    return std::nullopt;
}

bool AiAssistantContextSources::projectOpen() const
{
    return m_chatParts.selectedProject().has_value();
}

qint64 AiAssistantContextSources::sessionDiskRevision() const
{
    return appContainer().read(ideSessionController).diskRevision();
}

QString AiAssistantContextSources::activeFilePath() const
{
    return appContainer().read(ideSessionController).selectedFilePath().value_or(QString());
}

// The root comes from the workspace controller, while composerProjectRoot takes the session's last
// export path. The two can differ and should not be swapped.
QString AiAssistantContextSources::codeIndexRoot() const
{
    return appContainer().read(cursorWorkspaceController).projectRoot().value_or(QString());
}

// 0 stands for an index that has not been synced. A sync five seconds after the epoch would give
// 5000.
qint64 AiAssistantContextSources::codeIndexLastSyncMs() const
{
    const auto& synced = appContainer().read(cursorWorkspaceController).lastSynced();
    return synced ? synced->toMSecsSinceEpoch() : 0;
}

int AiAssistantContextSources::codeIndexFileCount() const
{
    return appContainer().read(cursorWorkspaceController).fileCount();
}

QString AiAssistantContextSources::composerProjectRoot() const
{
    return appContainer().read(ideSessionController).lastExportPath().value_or(QString());
}

// Counts the assistant's own copy of the files, which is separate from the number
// codeIndexFileCount reports. The cast narrows the container's size to the interface's int.
int AiAssistantContextSources::projectFileCount() const
{
    return int(m_contextParts.projectFiles().files().size());
}

QString AiAssistantContextSources::contextualUserMessage(const QString& text) const
{
    return AiCursorVerifyOrchestrator::userRequestSection(text);
}
