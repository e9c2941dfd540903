#pragma once
// What the chat list, its tabs and its selection (ai_assistant_chat_list.h)
// need of the assistant's pieces that are built beside it, as four small
// interfaces: the composer (per-chat drafts and modes), the usage chip, the
// transcript restore, and a chat's turn work (prompt queues, worktrees,
// artifact backfills). The assistant sets all four before any use.

#include <QString>
#include <QStringList>

struct ChatSessionModel;

// How a newly selected chat's transcript is painted first: from the in-memory
// cache, as an empty draft, or restored after the chrome.
enum class AiChatSessionPaintKind { memory, emptyDraft, needsRestore };

class AiChatComposerSide {
public:
    virtual ~AiChatComposerSide() = default;
    // Saves the live composer as the chat's draft (an empty composer deletes it).
    virtual void stashComposerDraftForChat(const QString& chatId) = 0;
    // Replaces the live composer with the chat's draft (empty when none).
    virtual void applyComposerDraftForChat(const QString& chatId) = 0;
    // A new chat takes over what was typed, when anything was.
    virtual void carryLiveComposerDraftToChat(const QString& chatId) = 0;
    virtual void removeComposerDraftForChat(const QString& chatId) = 0;
    virtual void clearLiveComposerDraft() = 0;
    // When one of the chat's queued prompts is being edited, the edit ends.
    virtual void cancelQueuedPromptEditForChat(const QString& chatId) = 0;
    virtual void applyAgentModeForChat(const QString& chatId) = 0;
    // The composer mode becomes the preferred one (and auto stays auto).
    virtual void resetAgentModes() = 0;
    virtual QString preferredAgentModeId() const = 0;
};

class AiChatUsageSide {
public:
    virtual ~AiChatUsageSide() = default;
    // The budget new chats are created with.
    virtual qint64 defaultContextBudgetForCurrentModel() const = 0;
    virtual void hydrateContextUsageFromChat(const ChatSessionModel& chat) = 0;
    virtual void stashUsageChipForChat(const QString& chatId) = 0;
    virtual void restoreUsageChipForChat(const QString& chatId) = 0;
    virtual void clearUsageChipIfViewingEmptyChat() = 0;
    virtual void invalidateContextCaches() = 0;
};

class AiChatTranscriptSide {
public:
    virtual ~AiChatTranscriptSide() = default;
    virtual bool visibleTranscriptMatchesSelectedChat() const = 0;
    // A local transcript read or a cloud import of the chat is running.
    virtual bool isTranscriptLoadRunning(const QString& chatId) const = 0;
    virtual bool isCloudTranscriptKnownEmpty(const QString& chatId) const = 0;
    // Empties the loader's pages; the visible transcript too when asked.
    virtual void resetMessagePagination(bool clearMessages) = 0;
    virtual void stashVisibleTranscriptInMemory(const QString& chatId) = 0;
    virtual void debouncePersistCachedTranscript(const QString& chatId) = 0;
    virtual void restoreMessageSnapshotForChat(const QString& chatId, bool chromeFirst) = 0;
    virtual void beginTranscriptHydrate() = 0;
    virtual void clearTranscriptHydrateActive() = 0;
    virtual void scheduleTranscriptHydrateAfterChrome(const QString& chatId, AiChatSessionPaintKind kind) = 0;
    virtual void loadMessagesForSelectedChat() = 0;
    virtual void hydrateConversationEditedFiles(const QString& chatId) = 0;
    // Deferred restore work started before a bump does nothing.
    virtual void bumpTranscriptGeneration() = 0;
};

class AiChatTurnWorkSide {
public:
    virtual ~AiChatTurnWorkSide() = default;
    // True when the chat had a queue that is now gone.
    virtual bool dropPromptQueue(const QString& chatId) = 0;
    virtual void prunePromptQueuesForClosedTabs(const QStringList& openTabIds) = 0;
    virtual void markPromptQueuesChanged() = 0;
    virtual bool worktreeIsolatedForChat(const QString& chatId) const = 0;
    virtual void forgetArtifactBackfill(const QString& chatId) = 0;
};
