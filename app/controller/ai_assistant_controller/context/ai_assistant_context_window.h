#pragma once
// Which messages of a chat fit its token budget (the context window), the
// chat document's excluded ids and conversation summary kept in line with
// that window, the context usage report behind the usage chip, and the
// compaction that runs when the chat nears its budget.
//
// The window, the workspace overhead and the report are cached under keys
// hashed from everything they read; invalidateContextCaches() drops them.
// The chip refresh is debounced (350 ms) and only the newest request paints;
// a report near its limit schedules a compaction 600 ms later. Compactions
// are serialised, and one summary runs at a time per chat. Everything runs on
// the UI thread; the awaits are the only interleaving points.

#include "controller/ai_assistant_controller/turn/ai_surface_notifier.h"
#include "controller/ai_assistant_controller/chats/ai_chat_list_neighbours.h"
#include "infra/async/generation.h"
#include "infra/async/lifetime_guard.h"
#include "services/ai/context/conversation_context_helper.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppTimer;
class AiContextChatSource;
class AiContextChoiceSource;
class AiContextWorkspaceSource;
class AiConversationSummarizer;
class ConversationContextHelper;

// What the usage chip shows.
struct AiContextUsageChip {
    int budgetTokens = 0;
    int droppedMessageCount = 0;
    int percentFull = 0;
    int sentTokens = 0;

    static AiContextUsageChip fromReport(const AiContextUsageReport& report);
    bool operator==(const AiContextUsageChip&) const = default;
};

class AiAssistantContextWindow final : public AiChatUsageSide {
public:
    static constexpr std::chrono::milliseconds usageChipDebounce{350};
    static constexpr std::chrono::milliseconds proactiveCompactionDelay{600};
    // A proactive compaction writes the chat's excluded message ids: in a long
    // chat thousands of them, a write that holds the UI thread for several
    // frames. Once due it waits until the user's input has been quiet this long.
    static constexpr std::chrono::milliseconds proactiveCompactionQuiet{800};
    static constexpr std::chrono::milliseconds sendSyncLimit{4000};
    static constexpr std::chrono::milliseconds sendSummaryLimit{8000};
    static inline const QString summaryPrefix =
        QString::fromUtf8("[Earlier in this conversation — summarized for context]");
    static inline const QString summaryBillingNote = QString::fromUtf8("Orvane AI — conversation summary");

    struct Sources {
        AiContextChatSource& chats;
        AiContextChoiceSource& choices;
        AiContextWorkspaceSource& workspace;
        AiConversationSummarizer& summarizer;
        // Counts the texts; the window binds it to the selected model.
        ConversationContextHelper& tokens;
    };
    // `notifyUsageChip` tells the chip's surface that its figures changed.
    // `usageChip` is told whenever the chip shows new figures.
    AiAssistantContextWindow(Sources sources, AiSurfaceNotifier& usageChip);
    ~AiAssistantContextWindow() override;
    AiAssistantContextWindow(const AiAssistantContextWindow&) = delete;
    AiAssistantContextWindow& operator=(const AiAssistantContextWindow&) = delete;

    // --- The window -----------------------------------------------------------
    // The effective budget of the selected chat.
    int contextTokenBudget() const;
    ConversationContextWindow contextWindow();
    // The tokens of the chat's summary as it enters the context.
    int conversationSummaryContextTokens(const ChatSessionModel* chat = nullptr) const;
    // The composer's part plus the fixed agent overhead.
    int estimateWorkspaceContextTokens(const std::optional<QString>& chatId, const QString& text);
    // The chat's stored exclusions that the unexcluded window would include.
    QSet<QString> manualContextExclusions(const ChatSessionModel* chat, const QList<MessageModel>* messages = nullptr);
    // Stores the ids the window leaves out, clears a summary no longer needed
    // and makes sure one exists when messages drop out.
    QCoro::Task<void> syncContextExclusionsToWindow(std::optional<QString> chatId = std::nullopt);

    // --- The usage report and the chip ----------------------------------------
    AiContextUsageReport buildContextUsageReport(bool fullDiscovery = false);
    // The billed context tokens of a message with `text` in place of the
    // composer's text (the composer and the caches stay as they were).
    qint64 estimateOutgoingContextTokens(const QString& text);
    void scheduleUsageChipRefresh(bool fullDiscovery = false);
    QCoro::Task<void> refreshUsageChipSnapshotAsync(bool fullDiscovery);
    void refreshUsageChipSnapshot(bool fullDiscovery = false);
    bool shouldZeroUsageChipForUi() const;
    void applyIdleUsageChip();
    const std::optional<AiContextUsageReport>& usageReport() const { return m_usageReport; }
    const AiContextUsageChip& usageChip() const { return m_usageChip; }
    // A refresh waits for the transcript load (it runs when that ends).
    void setUsageChipRefreshAfterHydrate(bool waiting) { m_usageChipRefreshAfterHydrate = waiting; }
    // A chat's transcript starts loading: the refresh waiting on its timer is
    // dropped and the next one waits for the load's end.
    void beginTranscriptHydrate();
    // The transcript load ended: a refresh deferred for it is scheduled.
    void endTranscriptHydrate();

    // --- Compaction and summary -----------------------------------------------
    // `endsCompaction`: the refresh that ends a proactive compaction, which
    // notes the window it left instead of scheduling another.
    void maybeScheduleProactiveContextCompaction(bool endsCompaction = false);
    QCoro::Task<void> runProactiveContextCompaction(QString chatId);
    // The compaction a send runs first: the exclusion sync (within 4 s), then
    // the summary (within 8 s). Never fails; work past its limit goes on.
    QCoro::Task<void> prepareContextCompactionForSend(QString chatId);
    QCoro::Task<void> ensureConversationSummary(QString chatId);
    static QList<MessageModel> messagesToFoldForSummary(const QList<MessageModel>& dropped, const QString& throughId);
    QCoro::Task<void> clearConversationSummaryIfPresent(QString chatId);
    bool isProactiveCompactionRunning() const { return m_proactiveCompactionRunning; }

    // --- AiChatUsageSide --------------------------------------------------------
    qint64 defaultContextBudgetForCurrentModel() const override;
    void hydrateContextUsageFromChat(const ChatSessionModel& chat) override;
    void stashUsageChipForChat(const QString& chatId) override;
    void restoreUsageChipForChat(const QString& chatId) override;
    void clearUsageChipIfViewingEmptyChat() override;
    void invalidateContextCaches() override;
    // Chip stashes end with the project's session.
    void clearUsageChipStashes();
    // The project's session ends: the chip refresh and the compaction waiting
    // on their timers are dropped (a refresh already under way paints
    // nothing), and so are the caches and the chip stashes.
    void resetForSession();

    // What a test looks at directly.
    class Testing;

private:
    struct UsageStash {
        AiContextUsageChip chip;
        std::optional<AiContextUsageReport> report;
    };

    // The due proactive compaction: run now, or once the input has been quiet.
    void startProactiveCompactionWhenQuiet(QString chatId);
    QList<MessageModel> agentContextMessages() const;
    const ChatSessionModel* agentContextChat() const;
    const ChatSessionModel* chatOrSelected(const QString& chatId) const;
    QString workspaceRoot() const;
    // The composer's text, or the text an outgoing estimate puts in its place.
    QString promptText() const;
    std::optional<AiCursorUsage> cursorUsage(const QString& chatId) const;
    QStringList toolNames(const QString& chatId) const;
    qint64 skillPromptTokens(const QString& chatId) const;
    AiContextUsageReport buildReportFor(bool fullDiscovery, const QString& promptText);
    QCoro::Task<void> ensureConversationSummaryForChat(ChatSessionModel chat);
    QCoro::Task<void> persistConversationSummary(ChatSessionModel chat, QList<MessageModel> folded, QString summary,
                                                 QString throughId);
    QCoro::Task<void> writeChat(ChatSessionModel chat, bool awaitWrite);
    void refreshUsageChip(bool fullDiscovery, bool endsCompaction);
    void dropCaches(bool keepReport);

    Sources m_sources;
    AiSurfaceNotifier& m_usageChipSurface;
    LifetimeGuard m_lifetime;
    std::optional<QString> m_promptOverride;

    std::optional<ConversationContextWindow> m_contextWindowCache;
    QByteArray m_contextWindowKey;
    std::optional<int> m_workspaceOverheadTokens;
    QByteArray m_workspaceOverheadKey;
    std::optional<AiContextUsageReport> m_usageReportCache;
    QByteArray m_usageReportKey;
    std::optional<AiContextUsageReport> m_usageReport;
    AiContextUsageChip m_usageChip;
    Generation m_usageChipRefresh;
    std::unique_ptr<AppTimer> m_usageChipRefreshTimer;
    std::unique_ptr<AppTimer> m_proactiveCompactionTimer;
    bool m_proactiveCompactionRunning = false;
    // The context window's key as the last proactive compaction left it.
    QByteArray m_compactedWindowKey;
    bool m_summaryInFlight = false;
    QString m_summaryChatId;
    bool m_usageChipRefreshAfterHydrate = false;
    QHash<QString, AiCursorUsage> m_hydratedUsageByChat;
    QHash<QString, QStringList> m_hydratedToolNamesByChat;
    QHash<QString, qint64> m_hydratedSkillTokensByChat;
    QHash<QString, UsageStash> m_usageStashByChat;
};

class AiAssistantContextWindow::Testing {
public:
    explicit Testing(const AiAssistantContextWindow& window) : m_window(window) {}
    const QByteArray& contextWindowKey() const { return m_window.m_contextWindowKey; }
    const QByteArray& usageReportKey() const { return m_window.m_usageReportKey; }
    bool compactionScheduled() const;

private:
    const AiAssistantContextWindow& m_window;
};
