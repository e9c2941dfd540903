/*
 * Works out which messages of a chat fit the token budget, how full the context is, and when older
 * messages must be folded into a summary. Inputs are read from the sources, preferring the chat a
 * running turn is bound to over the selected one, and hashed into keys that decide whether a
 * cached window or report still holds. A chip refresh builds the report from the window and, near
 * the limit, schedules a compaction for a moment when the user is quiet. Compaction stores the
 * excluded message ids, then summarizes what was left out. Coroutines test a lifetime token after
 * an await before they touch members again, and the timers are stopped on a session reset.
 */
#include "controller/ai_assistant_controller/context/ai_assistant_context_window.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ai_assistant_controller/context/ai_context_window_neighbours.h"
#include "infra/app_lifecycle/user_input_quiet.h"
#include "infra/async/event_loop_yield.h"
#include "infra/clock/app_clock.h"
#include "infra/clock/app_timeout.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "services/ai/context/ai_cursor_context_estimator.h"
#include "services/ai/core/ai_cursor_mode_contract.h"
#include "services/ai/models/ai_model_catalog.h"
#include "services/ai/context/conversation_history_sanitizer.h"
#include "infra/locale/get_storage_helper.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDebug>
#include <QIODevice>

#include <algorithm>
#include <exception>

namespace {

// Hashes the inputs of a cache key; each value is length-framed, so two lists
// of values never collide by concatenation.
class CacheKey {
public:
    // The frame is the byte length and a colon: "ab" and "c" hash as 2:ab1:c, while "a" and "bc"
    // hash as 1:a2:bc.
    CacheKey& add(const QString& value)
    {
        const QByteArray bytes = value.toUtf8();
        addBytes(bytes);
        return *this;
    }
    // An int must be cast to qint64 by the caller, because it converts equally well to qint64 and
    // to bool and the call would be ambiguous.
    CacheKey& add(qint64 value) { return add(QString::number(value)); }
    // A bare string literal would land in this overload, since a pointer converts to bool before
    // it converts to QString; text must be passed as a QString.
    CacheKey& add(bool value) { return add(QString::fromLatin1(value ? "1" : "0")); }
    CacheKey& addBytes(const QByteArray& bytes)
    {
        const QByteArray length = QByteArray::number(bytes.size()) + ':';
        m_hash.addData(length);
        m_hash.addData(bytes);
        return *this;
    }
    QByteArray result() const { return m_hash.result(); }

private:
    QCryptographicHash m_hash{QCryptographicHash::Sha1};
};

// Hashes ids and not texts, which keeps the key cheap on long chats. A text that changes under the
// same id does not change this hash, so such a change needs a new context revision or dropped
// caches to be seen.
QByteArray messageIdsHash(const QList<MessageModel>& messages)
{
    CacheKey key;
    for (const MessageModel& message : messages)
        key.add(message.uid);
    return key.result();
}

// The map is sorted by its keys, so the order in which entries were inserted does not change the
// bytes.
QByteArray workingMemoryHash(const QVariantMap& memory)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << memory;
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

void printLine(const QString& line)
{
    qInfo().noquote() << line;
}

} // namespace

AiContextUsageChip AiContextUsageChip::fromReport(const AiContextUsageReport& report)
{
    return {report.budget, report.outsideCount, report.percentFull(), report.displaySentTokens()};
}

AiAssistantContextWindow::AiAssistantContextWindow(Sources sources, AiSurfaceNotifier& usageChip)
    : m_sources(sources), m_usageChipSurface(usageChip)
{
}

// Ends the lifetime before any member is destroyed, so that a coroutine resumed later finds its
// token dead and leaves the members alone.
AiAssistantContextWindow::~AiAssistantContextWindow()
{
    m_lifetime.end();
}

// --- Inputs -------------------------------------------------------------------

QList<MessageModel> AiAssistantContextWindow::agentContextMessages() const
{
    // A bound turn is measured on the messages captured for it, so showing another chat meanwhile
    // does not change its window.
    if (auto captured = m_sources.chats.boundTurnContextMessages())
        return *captured;
    return m_sources.chats.displayMessages();
}

// Falls back to the selected chat also when the bound chat is not in the list. The pointer belongs
// to the chat source; do not keep it across an await or a replaceChat, but take a copy or look the
// chat up again.
const ChatSessionModel* AiAssistantContextWindow::agentContextChat() const
{
    if (const auto bound = m_sources.chats.boundChatId())
        if (const ChatSessionModel* chat = m_sources.chats.chatById(*bound))
            return chat;
    const auto selected = m_sources.chats.selectedChatId();
    return selected ? m_sources.chats.chatById(*selected) : nullptr;
}

// An empty or unknown id leads to the selected chat, so callers must go on with the uid of the
// chat they got and not with the id they passed.
const ChatSessionModel* AiAssistantContextWindow::chatOrSelected(const QString& chatId) const
{
    if (const ChatSessionModel* chat = m_sources.chats.chatById(chatId))
        return chat;
    const auto selected = m_sources.chats.selectedChatId();
    return selected ? m_sources.chats.chatById(*selected) : nullptr;
}

// The code index root wins over the composer's project root. An empty result means there is no
// workspace, and summaries are then made without a model request.
QString AiAssistantContextWindow::workspaceRoot() const
{
    const QString indexRoot = m_sources.workspace.codeIndexRoot().trimmed();
    if (!indexRoot.isEmpty())
        return indexRoot;
    return m_sources.workspace.composerProjectRoot().trimmed();
}

// A usage of the running session wins; the one read from the chat document fills in until there is
// one.
std::optional<AiCursorUsage> AiAssistantContextWindow::cursorUsage(const QString& chatId) const
{
    if (auto live = m_sources.choices.cursorUsageForChat(chatId))
        return live;
    const auto it = m_hydratedUsageByChat.constFind(chatId);
    return it == m_hydratedUsageByChat.constEnd() ? std::nullopt : std::optional(*it);
}

QStringList AiAssistantContextWindow::toolNames(const QString& chatId) const
{
    // The test is whether a live list exists, not whether it has entries: an empty live list still
    // hides the hydrated one. Skill tokens follow the same rule, with a live 0 hiding the stored
    // count.
    if (auto live = m_sources.choices.toolNamesForChat(chatId))
        return *live;
    return m_hydratedToolNamesByChat.value(chatId);
}

qint64 AiAssistantContextWindow::skillPromptTokens(const QString& chatId) const
{
    if (auto live = m_sources.choices.skillPromptTokensForChat(chatId))
        return *live;
    return m_hydratedSkillTokensByChat.value(chatId, 0);
}

int AiAssistantContextWindow::contextTokenBudget() const
{
    return m_sources.choices.contextTokenBudget();
}

// While estimateOutgoingContextTokens runs, its text stands in for the composer's prompt
// everywhere in this class, also when that text is empty.
QString AiAssistantContextWindow::promptText() const
{
    return m_promptOverride ? *m_promptOverride : m_sources.chats.promptText();
}

// --- The window -----------------------------------------------------------------

ConversationContextWindow AiAssistantContextWindow::contextWindow()
{
    const ChatSessionModel* chat = agentContextChat();
    const QList<MessageModel> messages = agentContextMessages();
    const QString chatId = m_sources.chats.boundChatId().value_or(m_sources.chats.selectedChatId().value_or(QString()));
    const QString prompt = promptText();
    const int budget = contextTokenBudget();

    // Whatever can change the window must be part of this key; an input left out would let an old
    // window be returned after it changed.
    CacheKey key;
    key.add(chatId).add(qint64(messages.size())).addBytes(messageIdsHash(messages)).add(prompt);
    key.add(m_sources.choices.contextRevision()).add(qint64(budget)).add(chat ? chat->contextTokenBudget : qint64(0));
    key.add(m_sources.choices.autoModel()).add(m_sources.choices.maxMode()).add(m_sources.choices.selectedModelId());
    key.add(chat ? chat->excludedFromContextMessageIds.join(QLatin1Char(',')) : QString());
    key.add(chat ? chat->conversationSummary : QString());
    key.add(chat ? chat->conversationSummaryThroughMessageId : QString());
    key.addBytes(chat ? workingMemoryHash(chat->contextWorkingMemory) : QByteArray());
    key.add(qint64(m_sources.workspace.projectFileCount())).add(m_sources.chats.turnStreaming());
    key.add(m_sources.choices.effectiveSkillIds().join(QLatin1Char(',')));
    key.add(m_sources.workspace.sessionDiskRevision()).add(m_sources.workspace.activeFilePath());
    key.add(m_sources.workspace.codeIndexRoot()).add(m_sources.workspace.codeIndexLastSyncMs());
    const QByteArray windowKey = key.result();
    // The cache is tested as well as the key, because dropCaches empties both.
    if (m_contextWindowCache && windowKey == m_contextWindowKey)
        return *m_contextWindowCache;

    const ConversationContextWindow window = m_sources.tokens.compute(
        conversationSummaryContextTokens(chat), manualContextExclusions(chat), messages, prompt, budget,
        estimateWorkspaceContextTokens(chatId, prompt));
    // Window and key are set together. The key is also read by the usage report and by the
    // compaction check, where it stands for the state of the chat that was measured.
    m_contextWindowCache = window;
    m_contextWindowKey = windowKey;
    return window;
}

int AiAssistantContextWindow::conversationSummaryContextTokens(const ChatSessionModel* chat) const
{
    if (!chat)
        chat = agentContextChat();
    if (!chat)
        return 0;
    // A blank summary costs 0; otherwise the prefix and the line break are counted along with the
    // text.
    const QString summary = chat->conversationSummary.trimmed();
    if (summary.isEmpty())
        return 0;
    return m_sources.tokens.estimateTokens(summaryPrefix + QLatin1Char('\n') + summary);
}

// Adds two parts: the composer's message with its context, estimated on every call, and the fixed
// workspace overhead, which is cached. Without a chat id the selected chat's tools and skill
// tokens are used.
int AiAssistantContextWindow::estimateWorkspaceContextTokens(const std::optional<QString>& chatId, const QString& text)
{
    const QString id = chatId ? *chatId : m_sources.chats.selectedChatId().value_or(QString());
    const QString trimmed = text.trimmed();
    const ConversationContextHelper& helper = m_sources.tokens;
    // An empty draft is counted as one space, without building the contextual message for it.
    const int composerPart = trimmed.isEmpty() ? helper.estimateTokens(QStringLiteral(" "))
                                               : helper.estimateTokens(m_sources.workspace.contextualUserMessage(trimmed));
    const QString root = workspaceRoot();
    const qint64 skillTokens = skillPromptTokens(id);
    const QStringList tools = toolNames(id);
    // The prompt is not part of this key, so typing does not bring the overhead estimate up again.
    const QByteArray overheadKey = CacheKey()
                                       .add(m_sources.choices.contextRevision())
                                       .add(root)
                                       .add(skillTokens)
                                       .add(tools.join(QLatin1Char(',')))
                                       .result();
    if (!m_workspaceOverheadTokens || overheadKey != m_workspaceOverheadKey) {
        m_workspaceOverheadTokens =
            AiCursorContextEstimator::estimateFixedOverheadTokens(appContainer().read(localKeyValueStore),
                                                                  helper, tools, int(skillTokens), root, false);
        m_workspaceOverheadKey = overheadKey;
    }
    return composerPart + *m_workspaceOverheadTokens;
}

// syncContextExclusionsToWindow stores every message outside the window in the same list as any id
// excluded by hand. The stored ids are therefore not returned as they stand, but go through the
// helper together with the token figures. A caller that already holds the messages passes them in,
// so that both work on one list.
QSet<QString> AiAssistantContextWindow::manualContextExclusions(const ChatSessionModel* chat,
                                                                const QList<MessageModel>* messages)
{
    if (!chat)
        chat = agentContextChat();
    if (!chat || chat->excludedFromContextMessageIds.isEmpty())
        return {};
    const QList<MessageModel> list = messages ? *messages : agentContextMessages();
    const QStringList stored = chat->excludedFromContextMessageIds;
    const QString prompt = promptText();
    const int summaryTokens = conversationSummaryContextTokens(chat);
    const int workspaceTokens = estimateWorkspaceContextTokens(chat->uid, prompt);
    return m_sources.tokens.manualExclusions(summaryTokens, list, prompt, QSet<QString>(stored.begin(), stored.end()),
                                             contextTokenBudget(), workspaceTokens);
}

// The loaded copy changes at once in both cases. Without awaitWrite the store runs on its own
// under the guard, so a caller inside a streaming turn is not held up by it.
QCoro::Task<void> AiAssistantContextWindow::writeChat(ChatSessionModel chat, bool awaitWrite)
{
    // Must come before the store, which moves the chat away.
    m_sources.chats.replaceChat(chat);
    if (!awaitWrite) {
        GuardedScope::start(m_sources.chats.updateChatSession(std::move(chat)));
        co_return;
    }
    auto writing = m_sources.chats.updateChatSession(std::move(chat));
    co_await writing;
}

// Computes the window anew, writes the ids of the messages outside it to the chat, and asks for a
// summary when messages were dropped or the window is near its limit. The summary follows the
// write, so it works on the current exclusions.
QCoro::Task<void> AiAssistantContextWindow::syncContextExclusionsToWindow(std::optional<QString> chatId)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    co_await yieldToEventLoop();
    if (!alive)
        co_return;
    const QString id = chatId ? *chatId
                              : m_sources.chats.boundChatId().value_or(m_sources.chats.selectedChatId().value_or(QString()));
    const ChatSessionModel* found = chatOrSelected(id);
    if (!found)
        co_return;
    // The uid is copied because the pointer may no longer be valid after the awaits below.
    const QString uid = found->uid;
    const QList<MessageModel> messages = agentContextMessages();
    const QString prompt = promptText();
    const QSet<QString> manual = manualContextExclusions(found, &messages);
    const ConversationContextWindow window = m_sources.tokens.compute(
        conversationSummaryContextTokens(found), manual, messages, prompt, contextTokenBudget(),
        estimateWorkspaceContextTokens(uid, prompt));

    // Everything fits, so a summary of older messages would only repeat what the window already
    // holds.
    if (window.droppedCount == 0) {
        auto clearing = clearConversationSummaryIfPresent(uid);
        co_await clearing;
        if (!alive)
            co_return;
    }

    QSet<QString> included;
    for (const MessageModel& message : window.messages)
        included.insert(message.uid);
    // Collected in the order of the messages, and including those excluded by hand, so the stored
    // list is the full complement of the window.
    QStringList excluded;
    for (const MessageModel& message : messages)
        if (!included.contains(message.uid))
            excluded.append(message.uid);

    // Looked up by its own uid without the fallback to the selected chat; otherwise a chat that
    // vanished during the await would leave its exclusions on another one.
    const ChatSessionModel* current = m_sources.chats.chatById(uid);
    if (current) {
        // A long chat leaves most of its messages out: the stored ids are
        // looked up in a set, not scanned once per message.
        const QStringList& stored = current->excludedFromContextMessageIds;
        const QSet<QString> storedIds(stored.cbegin(), stored.cend());
        // Compares without regard to order: stored a, b against b, a is no change, while a, c is
        // one. Equal sizes and each id found are enough, as message ids do not repeat within a
        // chat.
        const bool differs = excluded.size() != stored.size()
                          || std::any_of(excluded.begin(), excluded.end(),
                                         [&storedIds](const QString& messageId) { return !storedIds.contains(messageId); });
        if (differs) {
            ChatSessionModel updated = *current;
            updated.excludedFromContextMessageIds = excluded;
            updated.updatedAt = AppClock::instance().nowUtc();
            auto writing = writeChat(std::move(updated), !m_sources.chats.turnStreaming());
            co_await writing;
            if (!alive)
                co_return;
        }
    }

    if (window.droppedCount >= 1 || window.isNearLimit()) {
        auto summarizing = ensureConversationSummary(uid);
        co_await summarizing;
    }
}

// --- The usage report and the chip ------------------------------------------------

AiContextUsageReport AiAssistantContextWindow::buildContextUsageReport(bool fullDiscovery)
{
    const QString chatId = m_sources.chats.boundChatId().value_or(m_sources.chats.selectedChatId().value_or(QString()));
    const bool streaming = m_sources.chats.turnStreaming();
    // The reply so far is read only while a turn streams; otherwise it stays empty and adds
    // nothing to the key or the history.
    const QString streamed = streaming ? m_sources.chats.streamText() : QString();
    const ChatSessionModel* contextChat = agentContextChat();
    const std::optional<AiAgentMode> chatMode = m_sources.choices.agentModeForChat(chatId);
    const AiAgentMode previewMode = m_sources.choices.previewEffectiveMode();
    const std::optional<AiCursorUsage> reported = cursorUsage(chatId);
    const QStringList tools = toolNames(chatId);
    const qint64 skillTokens = skillPromptTokens(chatId);
    const QString prompt = promptText();
    const int budget = contextTokenBudget();
    // The window first, so that the key holds the window's current key.
    ConversationContextHelper& helper = m_sources.tokens;
    // The model is bound before the first estimate, so all figures of one report are counted for
    // the same model.
    helper.bindModelId(m_sources.choices.selectedModelId());
    const ConversationContextWindow window = contextWindow();

    CacheKey key;
    key.add(fullDiscovery).add(chatId).addBytes(m_contextWindowKey).add(qint64(budget));
    key.add(contextChat ? contextChat->contextTokenBudget : qint64(0));
    key.add(m_sources.choices.selectedModelId()).add(m_sources.choices.autoModel()).add(m_sources.choices.maxMode());
    key.add(prompt).add(AiAgentModeX::id(m_sources.choices.agentMode())).add(AiAgentModeX::id(previewMode));
    key.add(m_sources.workspace.projectOpen()).add(m_sources.choices.projectContextSkillIds().join(QLatin1Char(',')));
    key.add(chatMode ? AiAgentModeX::id(*chatMode) : QString());
    key.add(m_sources.workspace.sessionDiskRevision()).add(m_sources.workspace.activeFilePath());
    key.add(m_sources.workspace.codeIndexRoot()).add(m_sources.workspace.codeIndexLastSyncMs());
    key.add(qint64(m_sources.workspace.codeIndexFileCount()));
    key.add(reported ? reported->inputTokens + reported->cacheWriteTokens : qint64(0));
    // The stream enters the key in steps of 256 characters: lengths 1000 and 1023 both give 3, and
    // 1024 gives 4. The report is thus not rebuilt for each small piece of text that arrives.
    key.add(skillTokens).add(tools.join(QLatin1Char(','))).add(qint64(streamed.size() / 256));
    const QByteArray reportKey = key.result();
    if (m_usageReportCache && reportKey == m_usageReportKey)
        return *m_usageReportCache;

    qint64 historyTokens = 0;
    for (const MessageModel& message : window.messages)
        historyTokens += helper.estimateMessageTokensForBudget(message, budget);
    if (streaming)
        historyTokens += helper.estimateTokens(ConversationHistorySanitizer::forContext(streamed));
    const int summaryTokens = conversationSummaryContextTokens(contextChat);
    const int draftTokens = helper.estimateTokens(prompt);

    const QString root = workspaceRoot();
    const AiAgentMode mode = chatMode.value_or(previewMode);
    const bool subagents = AiCursorModeContract::forEffectiveMode(mode).includeSubagentDefs;
    // An estimate with history, draft and summary at 0 leaves just the fixed part: tools, skills,
    // workspace and subagent definitions.
    const int fixedOverhead =
        AiCursorContextEstimator::estimate(appContainer().read(localKeyValueStore),
                                           helper, 0, tools, 0, subagents, int(skillTokens), root, 0).totalTokens();
    // History may fill what the overhead and the draft leave free. With a budget of 100000, an
    // overhead of 30000 and a draft of 2000, the room is 68000, so a history of 90000 is reported
    // as 68000. If the fixed parts alone exceed the budget, the room is 0 and not negative.
    const qint64 room = std::max<qint64>(0, qint64(budget) - fixedOverhead - draftTokens);
    const AiCursorContextBreakdown breakdown = AiCursorContextEstimator::estimate(appContainer().read(localKeyValueStore),
        helper, int(std::min(historyTokens, room)), tools, draftTokens, subagents, int(skillTokens), root,
        summaryTokens);
    AiContextUsageReport report =
        ConversationContextHelper::buildCursorUsageReport(breakdown, budget, window.droppedCount, reported);
    m_usageReportCache = report;
    m_usageReportKey = reportKey;
    return report;
}

// Measures the context as if the given text were the prompt. The guard object takes the override
// away on every way out, also when the report throws, and drops the report made for this text so
// it is not served as the real one. The cached window may stay, since its key contains the prompt.
qint64 AiAssistantContextWindow::estimateOutgoingContextTokens(const QString& text)
{
    struct Restore {
        AiAssistantContextWindow* self;
        ~Restore()
        {
            self->m_promptOverride.reset();
            self->m_usageReportCache.reset();
        }
    };
    m_promptOverride = text;
    m_usageReportCache.reset();
    const Restore restore{this};
    return buildContextUsageReport(true).billingContextTokens();
}

// Each call restarts the wait, so a burst of changes ends in one refresh, which uses the flag of
// the last call.
void AiAssistantContextWindow::scheduleUsageChipRefresh(bool fullDiscovery)
{
    if (!m_usageChipRefreshTimer)
        m_usageChipRefreshTimer = AppClock::instance().createTimer();
    m_usageChipRefreshTimer->stop();
    m_usageChipRefreshTimer->start(usageChipDebounce, false, [this, fullDiscovery] {
        m_usageChipRefreshTimer->stop();
        GuardedScope::start(refreshUsageChipSnapshotAsync(fullDiscovery));
    });
}

QCoro::Task<void> AiAssistantContextWindow::refreshUsageChipSnapshotAsync(bool fullDiscovery)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    // Each refresh takes a new number: when a second one starts while the first is yielding, the
    // first finds its number outdated and ends without computing anything.
    const quint64 generation = m_usageChipRefresh.next();
    co_await yieldToEventLoop();
    if (!alive || !m_usageChipRefresh.isCurrent(generation))
        co_return;
    refreshUsageChipSnapshot(fullDiscovery);
    // Tested again, so that a refresh overtaken or reset during the computation does not notify
    // the surface.
    if (m_usageChipRefresh.isCurrent(generation))
        m_usageChipSurface.notify();
}

void AiAssistantContextWindow::refreshUsageChipSnapshot(bool fullDiscovery)
{
    refreshUsageChip(fullDiscovery, false);
}

// Sets the report first and derives the chip from it, then lets the compaction check read both the
// report and the window key that this refresh produced. The idle path returns earlier, so an empty
// chat does not schedule a compaction.
void AiAssistantContextWindow::refreshUsageChip(bool fullDiscovery, bool endsCompaction)
{
    if (shouldZeroUsageChipForUi()) {
        applyIdleUsageChip();
        return;
    }
    m_usageReport = buildContextUsageReport(fullDiscovery);
    m_usageChip = AiContextUsageChip::fromReport(*m_usageReport);
    maybeScheduleProactiveContextCompaction(endsCompaction);
}

bool AiAssistantContextWindow::shouldZeroUsageChipForUi() const
{
    const auto selected = m_sources.chats.selectedChatId();
    if (!selected)
        return true;
    const auto bound = m_sources.chats.boundChatId();
    // An open chat with no messages and no stream of its own would otherwise show the figures of
    // the chat a turn is bound to, because the window prefers the bound chat.
    return bound != selected && m_sources.chats.displayMessages().isEmpty() && !m_sources.chats.chatStreams(*selected);
}

void AiAssistantContextWindow::applyIdleUsageChip()
{
    const int budget = contextTokenBudget();
    m_usageReport = ConversationContextHelper::emptyCursorUsageReport(budget);
    // The budget stays visible while the outside count, the percentage and the sent tokens are 0,
    // in the order that fromReport uses.
    m_usageChip = {budget, 0, 0, 0};
}

// --- Compaction and summary ---------------------------------------------------------

void AiAssistantContextWindow::maybeScheduleProactiveContextCompaction(bool endsCompaction)
{
    if (!m_usageReport || !m_usageReport->isNearLimit())
        return;
    const QString chatId = m_sources.chats.contextUsageChatId().value_or(QString());
    if (chatId.isEmpty())
        return;
    // A compaction of an unchanged chat changes nothing: the window it brings
    // the chat to is near the limit again by its nature. The refresh that ends
    // one notes the window it left (its key holds the chat, its messages, the
    // prompt, the model, the budget and what the compaction wrote), and only a
    // refresh that finds another window schedules the next one; else a long
    // chat would be compacted anew every 600 ms while it is open.
    if (endsCompaction) {
        m_compactedWindowKey = m_contextWindowKey;
        return;
    }
    if (m_contextWindowKey == m_compactedWindowKey)
        return;
    if (!m_proactiveCompactionTimer)
        m_proactiveCompactionTimer = AppClock::instance().createTimer();
    // Restarted on every refresh near the limit, so the delay counts from the last one. The chat
    // id is captured by value, and a later change of selection does not redirect the compaction.
    m_proactiveCompactionTimer->stop();
    m_proactiveCompactionTimer->start(proactiveCompactionDelay, false,
                                      [this, chatId] { startProactiveCompactionWhenQuiet(chatId); });
}

// Input within the quiet time puts the start off: the timer is set again for the wait that
// remains, and the check repeats until no wait is left. The chat id travels along unchanged.
void AiAssistantContextWindow::startProactiveCompactionWhenQuiet(QString chatId)
{
    m_proactiveCompactionTimer->stop();
    const auto wait = UserInputQuiet::untilQuietFor(proactiveCompactionQuiet);
    if (wait.count() > 0) {
        m_proactiveCompactionTimer->start(wait, false, [this, chatId] { startProactiveCompactionWhenQuiet(chatId); });
        return;
    }
    // A start that meets a running compaction is dropped, not queued; the refresh at the end of
    // the running one measures the context again.
    if (!m_proactiveCompactionRunning)
        GuardedScope::start(runProactiveContextCompaction(chatId));
}

QCoro::Task<void> AiAssistantContextWindow::runProactiveContextCompaction(QString chatId)
{
    if (m_proactiveCompactionRunning)
        co_return;
    const LifetimeGuard::Token alive = m_lifetime.token();
    m_proactiveCompactionRunning = true;
    try {
        auto preparing = prepareContextCompactionForSend(chatId);
        co_await preparing;
    } catch (...) {
        // After a failure the flag is reset only if this object still exists; left set, it would
        // block all later compactions.
        if (alive)
            m_proactiveCompactionRunning = false;
        throw;
    }
    if (!alive)
        co_return;
    // The caches are dropped first so that the refresh builds the window from what the compaction
    // wrote; the key of that new window is the one noted as compacted. The running flag is cleared
    // last, after the surface was told.
    invalidateContextCaches();
    refreshUsageChip(false, true);
    m_usageChipSurface.notify();
    m_proactiveCompactionRunning = false;
}

// Syncs the exclusions, then makes sure of a summary, each under its own time limit. An error or a
// timeout is logged and not passed on, and the summary step is tried even when the sync failed, so
// a slow or failing compaction does not stop the caller.
QCoro::Task<void> AiAssistantContextWindow::prepareContextCompactionForSend(QString chatId)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    try {
        auto bounded = awaitWithTimeout(syncContextExclusionsToWindow(chatId), sendSyncLimit);
        co_await bounded;
    } catch (...) {
        printLine(QStringLiteral("ControllerAiAssistant.prepareContextCompactionForSend sync: ") +
                  ErrorText::of(std::current_exception()));
    }
    if (!alive)
        co_return;
    try {
        auto bounded = awaitWithTimeout(ensureConversationSummary(chatId), sendSummaryLimit);
        co_await bounded;
    } catch (...) {
        printLine(QStringLiteral("ControllerAiAssistant.prepareContextCompactionForSend summary: ") +
                  ErrorText::of(std::current_exception()));
    }
}

QCoro::Task<void> AiAssistantContextWindow::ensureConversationSummary(QString chatId)
{
    const ChatSessionModel* found = chatOrSelected(chatId);
    if (!found)
        co_return;
    // A second request for the same chat returns at once and does not wait for the first, so its
    // caller cannot assume that the summary is ready.
    if (m_summaryInFlight && m_summaryChatId == found->uid)
        co_return;
    const LifetimeGuard::Token alive = m_lifetime.token();
    m_summaryInFlight = true;
    m_summaryChatId = found->uid;
    // The chat pointer is not used after the await; the uid is kept to recognize the owner. If
    // chat B starts while A is summarized, A finds B's id at its end and leaves the flag set.
    const QString ownChatId = found->uid;
    // A newer chat's summary owns the flag once it started; only the owner clears it.
    const auto release = [this, alive, ownChatId] {
        if (alive && m_summaryChatId == ownChatId) {
            m_summaryInFlight = false;
            m_summaryChatId.clear();
        }
    };
    try {
        auto summarizing = ensureConversationSummaryForChat(*found);
        co_await summarizing;
    } catch (...) {
        release();
        throw;
    }
    release();
}

// Folds the messages outside the window into the chat's summary. A model is asked when no turn
// streams and there is a workspace; otherwise a deterministic digest is made. The chat comes by
// value, so it stays valid while the request runs.
QCoro::Task<void> AiAssistantContextWindow::ensureConversationSummaryForChat(ChatSessionModel chat)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    QSet<QString> included;
    for (const MessageModel& message : contextWindow().messages)
        included.insert(message.uid);

    const std::optional<QString> bound = m_sources.chats.boundChatId();
    const std::optional<QString> ownerChat = bound ? bound : m_sources.chats.selectedChatId();
    const QList<MessageModel> agentMessages = agentContextMessages();
    // The captured messages count only if the turn or the selection belongs to this chat;
    // otherwise, or when they are empty, the displayed messages are used.
    const QList<MessageModel> source = (ownerChat == chat.uid && !agentMessages.isEmpty())
                                         ? agentMessages
                                         : m_sources.chats.displayMessages();
    QList<MessageModel> dropped;
    for (const MessageModel& message : source)
        if (!included.contains(message.uid))
            dropped.append(message);
    if (dropped.isEmpty()) {
        auto clearing = clearConversationSummaryIfPresent(chat.uid);
        co_await clearing;
        co_return;
    }

    QList<MessageModel> toFold = messagesToFoldForSummary(dropped, chat.conversationSummaryThroughMessageId.trimmed());
    // Nothing new to fold means the summary already reaches the last dropped message, so it stays
    // as it is. If its text is blank although the marker is set, all dropped messages are folded
    // again.
    if (toFold.isEmpty()) {
        if (!chat.conversationSummary.trimmed().isEmpty())
            co_return;
        toFold = dropped;
    }

    const QString root = workspaceRoot();
    if (!m_sources.chats.turnStreaming() && !root.isEmpty()) {
        const QString modelId = m_sources.choices.resolvedModelId();
        auto requesting = m_sources.summarizer.summarizeIncrementally(
            chat.conversationSummary, toFold, modelId, root,
            m_sources.choices.turnModelParams(modelId, m_sources.chats.promptText()));
        const std::optional<AiConversationSummaryResult> result = co_await requesting;
        // Without a result nothing is stored, and the summary and its marker stay at the last
        // message that was really folded.
        if (!alive || !result)
            co_return;
        // Billed only when input, output or cache-read tokens were counted and a project is open.
        // Billing comes before the summary is stored.
        if (result->usage
            && (result->usage->inputTokens > 0 || result->usage->outputTokens > 0 || result->usage->cacheReadTokens > 0)
            && m_sources.workspace.projectOpen()) {
            auto billing = m_sources.chats.billSummaryUsage(chat.uid, *result->usage, summaryBillingNote);
            co_await billing;
            if (!alive)
                co_return;
        }
        auto persisting = persistConversationSummary(chat, toFold, result->summary, result->throughMessageId);
        co_await persisting;
        co_return;
    }
    auto digesting = m_sources.summarizer.compactDeterministic(chat.conversationSummary, toFold);
    const AiConversationSummaryResult digest = co_await digesting;
    if (!alive)
        co_return;
    auto persisting = persistConversationSummary(chat, toFold, digest.summary, digest.throughMessageId);
    co_await persisting;
}

// With dropped messages m1 to m4, the marker m2 gives m3 and m4, and the marker m4 gives an empty
// list. A marker that is empty or not among the dropped messages gives all four.
QList<MessageModel> AiAssistantContextWindow::messagesToFoldForSummary(const QList<MessageModel>& dropped,
                                                                       const QString& throughId)
{
    if (dropped.isEmpty() || throughId.isEmpty())
        return dropped;
    const auto it = std::find_if(dropped.begin(), dropped.end(),
                                 [&throughId](const MessageModel& message) { return message.uid == throughId; });
    if (it == dropped.end())
        return dropped;
    return QList<MessageModel>(it + 1, dropped.end());
}

QCoro::Task<void> AiAssistantContextWindow::persistConversationSummary(ChatSessionModel chat,
                                                                       QList<MessageModel> folded, QString summary,
                                                                       QString throughId)
{
    const QString trimmed = summary.trimmed();
    // With neither a text nor a marker there is nothing to store, and the old summary is kept.
    if (trimmed.isEmpty() && throughId.trimmed().isEmpty())
        co_return;
    const LifetimeGuard::Token alive = m_lifetime.token();
    // The folded turns are appended before the summary that covers them is written, so a failure
    // here leaves the marker where it was and the same messages are folded again next time.
    if (!folded.isEmpty()) {
        auto appending = m_sources.summarizer.appendFoldedTurns(chat.uid, folded);
        co_await appending;
        if (!alive)
            co_return;
    }
    invalidateContextCaches();
    // The newest copy of the chat: the awaits above may have let it change.
    const ChatSessionModel* current = m_sources.chats.chatById(chat.uid);
    // Only the summary, its marker and the time are changed on the newest copy, so other edits
    // made meanwhile survive. The copy passed in serves when the chat has left the list.
    ChatSessionModel updated = current ? *current : chat;
    updated.conversationSummary = trimmed;
    updated.conversationSummaryThroughMessageId = throughId;
    updated.updatedAt = AppClock::instance().nowUtc();
    auto writing = writeChat(std::move(updated), !m_sources.chats.turnStreaming());
    co_await writing;
}

QCoro::Task<void> AiAssistantContextWindow::clearConversationSummaryIfPresent(QString chatId)
{
    const ChatSessionModel* found = chatOrSelected(chatId);
    // Runs on every sync in which nothing was dropped, so a chat without a summary must end here
    // without a write.
    if (!found || (found->conversationSummary.isEmpty() && found->conversationSummaryThroughMessageId.isEmpty()))
        co_return;
    invalidateContextCaches();
    // A copy is changed because writeChat replaces the entry the pointer leads to.
    ChatSessionModel updated = *found;
    updated.conversationSummary.clear();
    updated.conversationSummaryThroughMessageId.clear();
    updated.updatedAt = AppClock::instance().nowUtc();
    auto writing = writeChat(std::move(updated), true);
    co_await writing;
}

// --- The chat list's side -------------------------------------------------------------

qint64 AiAssistantContextWindow::defaultContextBudgetForCurrentModel() const
{
    return AiModelCatalog::defaultContextBudgetFor(m_sources.choices.autoModel(), m_sources.choices.selectedModelId());
}

// Fills the fallback maps that are read while the session has no live figures for the chat. Empty
// or zero values are skipped, so figures hydrated earlier remain. A chat without an id is ignored,
// as its figures would end up under the empty key.
void AiAssistantContextWindow::hydrateContextUsageFromChat(const ChatSessionModel& chat)
{
    if (chat.uid.isEmpty())
        return;
    if (const auto& usage = chat.lastCursorUsage;
        usage && (usage->inputTokens > 0 || usage->outputTokens > 0 || usage->cacheReadTokens > 0
                  || usage->cacheWriteTokens > 0))
        m_hydratedUsageByChat.insert(chat.uid, *usage);
    if (!chat.lastCursorToolNames.isEmpty())
        m_hydratedToolNamesByChat.insert(chat.uid, chat.lastCursorToolNames);
    if (chat.lastOrvaneSkillPromptTokens > 0)
        m_hydratedSkillTokensByChat.insert(chat.uid, chat.lastOrvaneSkillPromptTokens);
}

// Chip and report are kept as a pair, so that a restored chip does not stand beside the report of
// another chat.
void AiAssistantContextWindow::stashUsageChipForChat(const QString& chatId)
{
    if (!chatId.isEmpty())
        m_usageStashByChat.insert(chatId, {m_usageChip, m_usageReport});
}

// Shows the stashed figures at once, if there are any, and has them measured anew shortly after,
// since they may be out of date. Without a stash an empty chat gets the idle figures, and the
// surface hears of them through the scheduled refresh.
void AiAssistantContextWindow::restoreUsageChipForChat(const QString& chatId)
{
    const auto it = m_usageStashByChat.constFind(chatId);
    if (it != m_usageStashByChat.constEnd()) {
        m_usageChip = it->chip;
        m_usageReport = it->report;
        m_usageChipSurface.notify();
    } else if (shouldZeroUsageChipForUi()) {
        applyIdleUsageChip();
    }
    scheduleUsageChipRefresh(false);
}

void AiAssistantContextWindow::clearUsageChipIfViewingEmptyChat()
{
    if (!shouldZeroUsageChipForUi())
        return;
    applyIdleUsageChip();
    m_usageChipSurface.notify();
}

// Clears each cached value together with its key. The chip and the report on show are not touched,
// so the display keeps its last figures until a refresh replaces them.
void AiAssistantContextWindow::dropCaches(bool keepReport)
{
    m_contextWindowCache.reset();
    m_contextWindowKey.clear();
    m_workspaceOverheadTokens.reset();
    m_workspaceOverheadKey.clear();
    if (!keepReport) {
        m_usageReportCache.reset();
        m_usageReportKey.clear();
    }
}

void AiAssistantContextWindow::invalidateContextCaches()
{
    // A streaming turn keeps its report: its key follows the stream in steps.
    dropCaches(m_sources.chats.turnStreaming());
    // While a transcript is being loaded no refresh is scheduled, as each step of the load would
    // ask for one; endTranscriptHydrate schedules a single refresh for all of them.
    if (!m_usageChipRefreshAfterHydrate)
        scheduleUsageChipRefresh(false);
}

void AiAssistantContextWindow::beginTranscriptHydrate()
{
    m_usageChipRefreshAfterHydrate = true;
    // A refresh already waiting is stopped too; it would otherwise measure a transcript that is
    // only partly loaded.
    if (m_usageChipRefreshTimer)
        m_usageChipRefreshTimer->stop();
}

void AiAssistantContextWindow::endTranscriptHydrate()
{
    // Without a matching begin this does nothing, so an extra call does not cause a refresh.
    if (!m_usageChipRefreshAfterHydrate)
        return;
    m_usageChipRefreshAfterHydrate = false;
    scheduleUsageChipRefresh(false);
}

void AiAssistantContextWindow::clearUsageChipStashes()
{
    m_usageStashByChat.clear();
}

// Stops both timers and then outdates the refresh number, so that a refresh already past its timer
// ends after its yield. The compacted window key is forgotten as well, which lets the next session
// schedule a compaction for any window. The hydrated figures per chat are kept.
void AiAssistantContextWindow::resetForSession()
{
    if (m_usageChipRefreshTimer)
        m_usageChipRefreshTimer->stop();
    if (m_proactiveCompactionTimer)
        m_proactiveCompactionTimer->stop();
    m_usageChipRefresh.invalidate();
    m_compactedWindowKey.clear();
    dropCaches(false);
    m_usageStashByChat.clear();
}

bool AiAssistantContextWindow::Testing::compactionScheduled() const
{
    // The timer is created on first use, so a missing timer also means that no compaction is
    // waiting. One that is already running is not reported here.
    return m_window.m_proactiveCompactionTimer && m_window.m_proactiveCompactionTimer->isActive();
}
