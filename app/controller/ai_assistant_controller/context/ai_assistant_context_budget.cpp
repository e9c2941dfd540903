/*
 * Changes the selected chat's context budget, tests that budget before a turn is sent, and keeps
 * the usage figures the agent reported for a chat. A chosen budget goes first to the loaded chat
 * list, then to the cached figures and the UI, and last to the chat document. Before a send, the
 * context is compacted and measured, and the turn fails with a readable text if it still does not
 * fit. The reported figures sit in maps keyed by chat id, filled from the document or by setters
 * and written back when they differ from the loaded chat. Work that touches members after an await
 * first tests a lifetime token.
 */
#include "controller/ai_assistant_controller/context/ai_assistant_context_budget.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "services/ai/context/ai_cursor_context_estimator.h"
#include "services/ai/models/ai_model_catalog.h"
#include "services/ai/core/ai_token_estimator.h"
#include "infra/locale/get_storage_helper.h"

#include <QDebug>

#include <algorithm>

namespace {

// A usage whose four counts are all 0 is treated as no report: hydration skips it and
// persistContextUsageForChat does not write it. One count above 0 is enough, for example a reply
// served wholly from cache with cacheReadTokens 900 and the rest 0.
bool hasCounts(const AiCursorUsage& usage)
{
    return usage.inputTokens > 0 || usage.outputTokens > 0 || usage.cacheReadTokens > 0 || usage.cacheWriteTokens > 0;
}

} // namespace

// Holds references to the pieces, the usage source and the document store and owns none of them,
// so all of them must outlive this object.
AiAssistantContextBudget::AiAssistantContextBudget(Pieces pieces, AiContextBudgetSource& usage,
                                                   AiChatDocumentStore& documents)
    : m_pieces(pieces), m_usage(usage), m_documents(documents)
{
}

AiAssistantContextBudget::~AiAssistantContextBudget() = default;

QString AiAssistantContextBudget::baselineTooLargeText(qint64 overheadTokens, qint64 budget)
{
    return QStringLiteral("Project rules, skills, and tools use ~%1 of %2 tokens before chat history. Raise the context "
                          "budget or trim AGENTS.md / project rules.")
        .arg(formatCompactNumber(overheadTokens), formatCompactNumber(budget));
}

QString AiAssistantContextBudget::contextFullText(qint64 windowBudget)
{
    return QStringLiteral("Context is full. Older chat was summarized to stay within %1 tokens. Shorten the prompt or "
                          "raise the context budget before sending.")
        .arg(formatCompactNumber(windowBudget));
}

// Returns a copy, so callers can go on using it after replaceLoadedChat has swapped the list or
// after an await. The result is none both when no chat is selected and when the selected id is not
// in the loaded list.
std::optional<ChatSessionModel> AiAssistantContextBudget::selectedChat() const
{
    const std::optional<QString>& id = m_pieces.chats.selectedChatId();
    if (!id)
        return std::nullopt;
    const ChatSessionModel* chat = m_pieces.chats.chatSessionById(*id);
    return chat ? std::optional(*chat) : std::nullopt;
}

// Works on a copy of the list and hands the whole list back through setChatList. A chat whose uid
// is not in the list is not added.
void AiAssistantContextBudget::replaceLoadedChat(const ChatSessionModel& chat)
{
    QList<ChatSessionModel> list = m_pieces.chats.chatList();
    for (ChatSessionModel& held : list)
        if (held.uid == chat.uid)
            held = chat;
    m_pieces.chats.setChatList(list);
}

// --- Choosing a budget ----------------------------------------------------------

QList<int> AiAssistantContextBudget::contextBudgetPresets() const
{
    // The model choice is read from the composer on every call and not kept here, so the presets
    // follow a model change at once.
    const AiAssistantComposer& composer = m_pieces.composer;
    return AiModelCatalog::contextBudgetPresetsFor(composer.autoModel(), composer.selectedModelId());
}

bool AiAssistantContextBudget::canConfigureContextBudget() const
{
    const AiAssistantComposer& composer = m_pieces.composer;
    return AiModelCatalog::canConfigureContextBudget(composer.autoModel(), composer.selectedModelId());
}

std::optional<QString> AiAssistantContextBudget::selectedContextBudgetTierId() const
{
    const AiAssistantComposer& composer = m_pieces.composer;
    return AiModelCatalog::contextBudgetTierIdFor(composer.autoModel(), composer.contextTokenBudget(),
                                                  composer.selectedModelId());
}

// Turns the tier into a token count for the current model and starts the change without waiting
// for the store. The UI still follows quickly, since setContextTokenBudget notifies before its
// first await.
void AiAssistantContextBudget::setContextBudgetTier(const QString& tierId)
{
    const AiAssistantComposer& composer = m_pieces.composer;
    const std::optional<int> tokens =
        AiModelCatalog::contextBudgetForTierId(composer.autoModel(), composer.selectedModelId(), tierId);
    if (tokens)
        GuardedScope::start(setContextTokenBudget(*tokens));
}

int AiAssistantContextBudget::defaultContextBudgetForCurrentModel() const
{
    const AiAssistantComposer& composer = m_pieces.composer;
    return AiModelCatalog::defaultContextBudgetFor(composer.autoModel(), composer.selectedModelId());
}

// Runs in two halves: up to the first await the loaded chat, the caches and the chip take the new
// budget, afterwards the document is stored and the exclusions are synced. The early returns leave
// everything untouched when no chat is selected, the model has no presets or its budget cannot be
// configured.
QCoro::Task<void> AiAssistantContextBudget::setContextTokenBudget(int tokens)
{
    const AiAssistantComposer& composer = m_pieces.composer;
    const QList<int> presets = contextBudgetPresets();
    const std::optional<ChatSessionModel> chat = selectedChat();
    if (!canConfigureContextBudget() || presets.isEmpty() || !chat)
        co_return;
    // The request is first adapted to the model and MAX, and the preset test applies to that
    // result, not to the number passed in.
    const int budget = AiModelCatalog::effectiveContextBudget(composer.autoModel(), composer.maxMode(),
                                                              composer.selectedModelId(), tokens);
    // Choosing the budget the chat already has ends here, which spares a document write and a new
    // updatedAt.
    if (!presets.contains(budget) || budget == chat->contextTokenBudget)
        co_return;
    const ChatSessionModel updated =
        chat->copyWith({.contextTokenBudget = budget, .updatedAt = AppClock::instance().nowUtc()});
    // The loaded chat is replaced before the caches are dropped and the chip is refreshed; in the
    // other order the figures could be computed again from the old budget.
    replaceLoadedChat(updated);
    // The cached report is dropped also while a turn runs: its figures follow the new budget.
    m_usage.dropCachedUsageReport();
    m_usage.invalidateContextCaches();
    m_usage.raiseContextRevision();
    m_usage.refreshUsageChipNow();
    m_pieces.host.notifyUi();

    // The token is taken before the wait because this object may be destroyed while the store
    // runs; afterwards no member may be touched until the token has been tested.
    const LifetimeGuard::Token alive = m_lifetime.token();
    auto storing = m_documents.updateChatSession(updated);
    co_await storing;
    if (!alive)
        co_return;
    m_usage.syncContextExclusionsToWindow();
    m_usage.scheduleUsageChipRefresh(true);
    m_pieces.host.notifyUi();
}

// The composer already holds the new model choice when this runs, so the previous choice comes in
// as arguments. This method writes the result through the document store and does not change the
// loaded list itself.
QCoro::Task<void> AiAssistantContextBudget::reconcileContextBudgetAfterModelChange(bool previousAutoModel,
                                                                                   bool previousMaxMode,
                                                                                   QString previousModelId,
                                                                                   qint64 chatBudget)
{
    const std::optional<ChatSessionModel> chat = selectedChat();
    if (!chat)
        co_return;
    const AiAssistantComposer& composer = m_pieces.composer;
    // The budget arrives as 64 bits and the catalog takes an int, so it is clamped first: -5
    // becomes 0 and 3000000000 becomes 2147483647. A plain cast could wrap to a negative budget.
    const int budget = AiModelCatalog::reconcileContextBudgetOnModelChange(
        composer.autoModel(), composer.maxMode(), previousAutoModel, previousMaxMode, previousModelId,
        composer.selectedModelId(), int(std::clamp<qint64>(chatBudget, 0, INT_MAX)));
    // Compared with the budget on the loaded chat, not with chatBudget, so nothing is written when
    // the chat already holds the reconciled value.
    if (budget == chat->contextTokenBudget)
        co_return;
    m_usage.invalidateContextCaches();
    m_usage.raiseContextRevision();
    auto storing = m_documents.updateChatSession(
        chat->copyWith({.contextTokenBudget = budget, .updatedAt = AppClock::instance().nowUtc()}));
    co_await storing;
}

// --- The turn's side ------------------------------------------------------------

int AiAssistantContextBudget::contextTokenBudget()
{
    return m_pieces.composer.contextTokenBudget();
}

// A chat without known tools gives an empty list, which the estimates below take as no tools.
QStringList AiAssistantContextBudget::agentToolNames(const QString& chatId)
{
    return m_agentToolNamesByChat.value(chatId);
}

void AiAssistantContextBudget::setSkillPromptTokens(const QString& chatId, int tokens)
{
    m_skillPromptTokensByChat.insert(chatId, tokens);
}

void AiAssistantContextBudget::invalidateContextUsageReport()
{
    m_usage.dropCachedUsageReport();
}

// Answers whether the turn may start. It measures up to twice: first the fixed overhead alone,
// with one attempt to trim skills, then the whole context, with one attempt to move messages out
// of the window. False comes with a text on the session when the budget is the cause, and without
// one when this object or the turn is gone.
QCoro::Task<bool> AiAssistantContextBudget::finalizeContextBudgetForCursorSend(AiTurnContext context,
                                                                               QString workingFolder,
                                                                               AiTurnBudgetSide& turn)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    auto compacting = m_usage.prepareContextCompactionForSend();
    co_await compacting;
    if (!alive)
        co_return false;
    // The caches may hold figures from before the compaction, and the tests below must see its
    // result.
    m_usage.invalidateContextCaches();
    const int budget = contextTokenBudget();
    // A budget of 0 or less is taken as no limit to test, so the turn goes ahead.
    if (budget <= 0)
        co_return true;
    const QString root = m_usage.workspaceRoot().trimmed();
    const QStringList tools = agentToolNames(context.chatId);
    const bool subagents = turn.includesSubagentDefinitions(context);
    const ConversationContextHelper& tokens = m_pieces.composer.contextTokens();
    int overhead = AiCursorContextEstimator::estimateFixedOverheadTokens(appContainer().read(localKeyValueStore),
                                                                         tokens, tools, skillPromptTokens(context.chatId),
                                                                         root, subagents);
    // Equality counts as too large, because an overhead of exactly the budget leaves no token for
    // the prompt or the history.
    if (overhead >= budget) {
        auto trimming = turn.trimSkillsToFitBudget(context, workingFolder);
        co_await trimming;
        if (!alive)
            co_return false;
        // Measured again with the chat's skill token count read anew from the map, since the
        // trimming may have stored a smaller one through setSkillPromptTokens.
        overhead = AiCursorContextEstimator::estimateFixedOverheadTokens(appContainer().read(localKeyValueStore),
                                                                         tokens, tools, skillPromptTokens(context.chatId),
                                                                         root, subagents);
    }
    // Looked up only after the awaits: the turn may have ended meanwhile, and a pointer taken
    // earlier could be stale.
    AiActiveTurnSession* session = m_pieces.turns.turnOrNull(context.chatId);
    if (!session)
        co_return false;
    // Both the estimate here and the helper's own test must find the baseline too large before the
    // turn is failed for it.
    if (overhead >= budget && AiContextBudgetHelper::baselineExceedsBudget(appContainer().read(localKeyValueStore),
                                                                           tokens, budget, tools, root)) {
        session->fail(baselineTooLargeText(overhead, budget));
        co_return false;
    }
    const AiContextUsageReport report = m_usage.contextUsageReport(false);
    // With a report budget of 200000, 180000 billing tokens fit and 210000 do not. A report budget
    // of 0 does not count as over the window; the product's own share is still tested against the
    // chosen budget in the next step.
    const bool overWindow = report.budget > 0 && report.budget < report.billingContextTokens();
    if (!overWindow && budget >= report.orvaneOwnedTokens())
        co_return true;
    // Second attempt: messages are moved out of the window and the caches dropped, so that the
    // next report is measured anew. Its result is final.
    m_usage.syncContextExclusionsToWindow();
    m_usage.invalidateContextCaches();
    const AiContextUsageReport again = m_usage.contextUsageReport(false);
    if (again.isOverLimit() || budget < again.orvaneOwnedTokens()) {
        session->fail(contextFullText(again.budget));
        co_return false;
    }
    co_return true;
}

// Compares the figures in memory with those on the loaded chat and writes when one differs, so a
// turn that changed nothing costs no document write.
QCoro::Task<void> AiAssistantContextBudget::persistContextUsageForChat(QString chatId)
{
    const ChatSessionModel* loaded = m_pieces.chats.chatSessionById(chatId);
    const QString path = m_pieces.chats.chatsPath();
    if (!loaded || path.isEmpty())
        co_return;
    // A usage without counts is never written, so it compares as none: the
    // chat is not written again on every turn for it.
    std::optional<AiCursorUsage> usage = lastCursorUsage(chatId);
    if (usage && !hasCounts(*usage))
        usage.reset();
    const QStringList tools = agentToolNames(chatId);
    const qint64 skillTokens = skillPromptTokens(chatId);
    // A missing usage and a default one compare as equal, so a chat that never had a usage is not
    // written because of that.
    const bool usageSame = usage.value_or(AiCursorUsage{}) == loaded->lastCursorUsage.value_or(AiCursorUsage{});
    if (usageSame && tools == loaded->lastCursorToolNames && skillTokens == loaded->lastOrvaneSkillPromptTokens)
        co_return;
    // Without counts the usage key is left out of the merge and of the loaded copy below, so empty
    // figures do not replace earlier ones.
    const bool writesUsage = usage.has_value();
    QVariantMap fields{{QStringLiteral("lastCursorToolNames"), tools},
                       {QStringLiteral("lastOrvaneSkillPromptTokens"), skillTokens}};
    if (writesUsage)
        fields.insert(QStringLiteral("lastCursorUsage"), usage->toMap());
    const LifetimeGuard::Token alive = m_lifetime.token();
    auto writing = m_documents.mergeChatFields(path, chatId, fields);
    const std::optional<QString> failure = co_await writing;
    if (!alive)
        co_return;
    if (failure) {
        qWarning().noquote() << QStringLiteral("ControllerAiAssistant._persistContextUsageForChat: ") + *failure;
        co_return;
    }
    // Looked up again, since the list may have been replaced during the write; the figures then go
    // onto the newest copy, and a chat that has left the list is skipped.
    const ChatSessionModel* current = m_pieces.chats.chatSessionById(chatId);
    if (!current)
        co_return;
    ChatSessionModel::Changes changes{.lastCursorToolNames = tools, .lastOrvaneSkillPromptTokens = skillTokens};
    if (writesUsage)
        changes.lastCursorUsage = *usage;
    replaceLoadedChat(current->copyWith(changes));
}

// --- The last usage per chat ----------------------------------------------------

void AiAssistantContextBudget::setLastCursorUsage(const QString& chatId, const AiCursorUsage& usage)
{
    m_lastCursorUsageByChat.insert(chatId, usage);
}

void AiAssistantContextBudget::setAgentToolNames(const QString& chatId, const QStringList& toolNames)
{
    m_agentToolNamesByChat.insert(chatId, toolNames);
}

// None means that no usage is known for the chat, which callers can tell apart from a usage with
// zero counts.
std::optional<AiCursorUsage> AiAssistantContextBudget::lastCursorUsage(const QString& chatId) const
{
    const auto it = m_lastCursorUsageByChat.constFind(chatId);
    return it == m_lastCursorUsageByChat.cend() ? std::nullopt : std::optional(*it);
}

int AiAssistantContextBudget::skillPromptTokens(const QString& chatId) const
{
    return m_skillPromptTokensByChat.value(chatId);
}

// Each figure is taken on its own and only when the document has a real one. A chat with tool
// names but no counts thus updates the tools and leaves a usage already in memory as it is.
void AiAssistantContextBudget::hydrateContextUsageFromChat(const ChatSessionModel& chat)
{
    if (chat.lastCursorUsage && hasCounts(*chat.lastCursorUsage))
        m_lastCursorUsageByChat.insert(chat.uid, *chat.lastCursorUsage);
    if (!chat.lastCursorToolNames.isEmpty())
        m_agentToolNamesByChat.insert(chat.uid, chat.lastCursorToolNames);
    if (chat.lastOrvaneSkillPromptTokens > 0)
        m_skillPromptTokensByChat.insert(chat.uid, int(std::min<qint64>(chat.lastOrvaneSkillPromptTokens, INT_MAX)));
}

// Pairs the tokens the agent really took with the estimate for the current context and records
// them as one sample for the resolved model. A side of 0 or less gives no usable ratio, so no
// sample is recorded.
void AiAssistantContextBudget::calibrateContextEstimateFromCursorUsage(const AiCursorUsage& usage)
{
    // Cache reads are left out: input 1200, cache write 800 and cache read 5000 give 2000.
    const qint64 actual = usage.inputTokens + usage.cacheWriteTokens;
    if (actual <= 0)
        return;
    m_usage.invalidateContextCaches();
    const int estimated = m_usage.contextUsageReport(false).billingContextTokens();
    if (estimated <= 0)
        return;
    m_pieces.composer.contextTokens().estimator().calibration().recordSample(
        int(std::min<qint64>(actual, INT_MAX)), estimated, m_pieces.composer.resolvedFirebaseModelId());
    // The sample may change later estimates, so the figures computed before it are dropped.
    m_usage.invalidateContextCaches();
}
