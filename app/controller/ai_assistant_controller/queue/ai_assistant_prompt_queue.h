#pragma once
// The prompts typed while a chat's turn runs, queued per chat and sent one
// after the other, in order, once the turn has ended well and while the chat
// stays selected and nothing needs the user first (a question to answer, a
// transcript still loading, a reply still missing, a stop, a failed turn).
// The panel reorders, edits, deletes, sends at once and clears queued
// prompts. Queues are kept per project in the local store.
//
// Every guard is checked again after each await of a drain; a drain that
// finds the chat's transcript still loading after its wait does not send:
// it waits for the next change of the assistant and looks again. A queued
// prompt goes through the same send guards as a typed one.

#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/ai_assistant_controller/queue/ai_prompt_send_neighbours.h"
#include "controller/ai_assistant_controller/turn/ai_turn_road.h"
#include "services/ai/composer/ai_prompt_queue_store.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class AiAssistantChats;
class AiAssistantComposerDraft;
class AiAssistantHost;
class AiAssistantLiveDraft;
class AiAssistantPromptSend;
class AiAssistantTurns;

// What the queue reads of the turn's other pieces.
class AiPromptQueueSide {
public:
    virtual ~AiPromptQueueSide() = default;
    virtual bool hasUnansweredQuestionsInSelectedChat() const = 0;
    // The selected chat's latest user message still waits for its reply.
    virtual bool selectedChatHasOrphanUserTurn() const = 0;
    // Stops the chat's running turn as a user interrupt; ends when it has stopped.
    virtual QCoro::Task<void> abortTurnForUserInterrupt(QString chatId) = 0;

protected:
    AiPromptQueueSide() = default;
    AiPromptQueueSide(const AiPromptQueueSide&) = default;
    AiPromptQueueSide& operator=(const AiPromptQueueSide&) = default;
};

class AiAssistantPromptQueue final : public AiPromptQueueDrain,
                                     public AiPromptSendQueueSide,
                                     public AiPromptQueueHolder {
public:
    static constexpr std::chrono::milliseconds readyPollInterval{30};
    static constexpr int readyPollLimit = 100;
    static inline const QString noConversation = QStringLiteral("Start a conversation to send a message.");
    static inline const QString notFound = QStringLiteral("Queued message not found.");

    struct Pieces {
        AiAssistantHost& host;
        AiAssistantChats& chats;
        AiAssistantTurns& turns;
        AiAssistantComposerDraft& draft;
        AiAssistantLiveDraft& liveDraft;
        AiAssistantPromptSend& send;
    };
    AiAssistantPromptQueue(Pieces pieces, AiPromptQueueStore& store, AiPromptQueueSide& side, AiDeferredShare& share);
    ~AiAssistantPromptQueue() override;
    AiAssistantPromptQueue(const AiAssistantPromptQueue&) = delete;
    AiAssistantPromptQueue& operator=(const AiAssistantPromptQueue&) = delete;

    // --- Queries (the selected chat unless a chat is given) -------------------
    QList<AiPromptQueueItem> promptQueue() const;
    int queuedPromptCount() const;
    int queuedPromptCountForChat(const QString& chatId) const;
    bool isSelectedChatQueuePending() const;
    bool canQueueInSelectedChat() const;
    bool isEditingQueuedPromptInSelectedChat() const;
    std::optional<QString> editingQueuedPromptId() const;
    bool canAutoDrainPromptQueue(const QString& chatId) const;
    const AiPromptQueues& queues() const { return m_queues; }

    // --- The panel's commands -------------------------------------------------
    void reorderQueuedPrompt(int oldIndex, int newIndex);
    void removeQueuedPrompt(const QString& itemId);
    void restoreQueuedPromptToComposer(const QString& itemId);
    void clearPromptQueue();
    QCoro::Task<std::optional<QString>> sendQueuedPromptNow(QString itemId);

    // --- The send's side ------------------------------------------------------
    bool isEditingQueuedPromptForChat(const QString& chatId) const override;
    QCoro::Task<void> commitQueuedPromptEditFromComposer(QString text) override;
    bool isDrainingQueue(const QString& chatId) const override;
    int queuedPromptCount(const QString& chatId) const override { return queuedPromptCountForChat(chatId); }
    // `chatId` empty: the selected chat.
    bool enqueuePrompt(const QString& text, const QString& chatId) override;
    void unblockPromptQueueDrain(const QString& chatId) override;

    // --- Draining -------------------------------------------------------------
    // Starts the drain of the selected chat when its guards allow; does not wait.
    void processNextQueuedPrompt(const QString& preferredChatId) override;
    // --- AiPromptQueueHolder: a session reset forgets every queue.
    void forgetAllQueuedPrompts() override { m_queues.clear(); }
    QCoro::Task<void> processNext(QString preferredChatId);
    QCoro::Task<void> drainQueuedPromptsForChat(QString chatId);
    // The assistant changed: a drain that waits for the transcript looks again.
    void onAssistantChanged();

    // --- The project's queues -------------------------------------------------
    void restorePersistedPromptQueues(const QString& projectId);
    // Forgets every queue (the stored ones stay).
    void clearQueues();
    // True when the chat had a queue that is now gone.
    bool dropPromptQueue(const QString& chatId);
    void prunePromptQueuesForClosedTabs(const QStringList& openTabIds);
    void markPromptQueuesChanged();

private:
    bool isBusy(const QString& chatId) const;
    bool isSelected(const QString& chatId) const;
    QString selectedChatId() const;
    void removeQueuedPromptItem(const AiPromptQueueItem& item);
    void restoreQueuedPromptAtFront(const AiPromptQueueItem& item);
    void saveLiveDraftBeforeQueuedSend();
    QCoro::Task<void> resumeQueuedPromptsAfterEdit(QString chatId);
    QCoro::Task<void> waitForSelectedChatMessagesReady();
    void cancelEditOfChat(const QString& chatId);
    void syncCounts();
    QCoro::Task<void> flushDeferredShare();

    Pieces m_pieces;
    AiPromptQueueStore& m_store;
    AiPromptQueueSide& m_side;
    AiDeferredShare& m_share;
    AiPromptQueues m_queues;
    // The chat whose drain waits for its transcript to finish loading.
    std::optional<QString> m_waitingForReadyChatId;
};
