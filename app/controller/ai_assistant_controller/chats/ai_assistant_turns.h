#pragma once
// Running turns: one AiActiveTurnSession per chat that has or had turn work,
// the binding of work to its chat, the streaming and active-turn flags, the
// prompt queue's bookkeeping, user aborts, and releasing a chat's session when
// its turn ends.
//
// A prompt's send (ai_assistant_prompt_send.h) and a turn's stop
// (ai_assistant_stop_path.h) are their own pieces.

#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/chats/ai_turn_binding.h"
#include "services/ai/turn/ai_active_turn_session.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

// Who holds the queued prompts the counts here mirror (the prompt queue).
class AiPromptQueueHolder {
public:
    virtual ~AiPromptQueueHolder() = default;
    // Every queued prompt of every chat is forgotten.
    virtual void forgetAllQueuedPrompts() = 0;
};

class AiAssistantTurns {
public:
    explicit AiAssistantTurns(AiAssistantChats& chats);
    AiAssistantTurns(const AiAssistantTurns&) = delete;
    AiAssistantTurns& operator=(const AiAssistantTurns&) = delete;

    // --- Starting and stopping ------------------------------------------------
    // Releases the chat's session (unless a settlement still holds it) and
    // keeps the chat's last-message time.
    void completeAgentTurn(const QString& chatId);
    // Removes the chat's session when it is not busy (its timers and stream
    // cancelled) and clears the binding that names it; true when removed.
    bool retireIdleTurn(const QString& chatId);
    void markUserAbortedTurn(const QString& chatId);
    bool isUserAbortedTurn(const QString& chatId) const { return !chatId.isEmpty() && m_userAbortedChatIds.contains(chatId); }
    void clearUserAbortedTurn(const QString& chatId)
    {
        if (!chatId.isEmpty())
            m_userAbortedChatIds.remove(chatId);
    }
    void blockPromptQueueDrain(const QString& chatId);
    void unblockPromptQueueDrain(const QString& chatId)
    {
        if (!chatId.isEmpty())
            m_promptQueueDrainBlockedChatIds.remove(chatId);
    }
    bool isPromptQueueDrainBlocked(const QString& chatId) const { return m_promptQueueDrainBlockedChatIds.contains(chatId); }
    void clearPromptQueueDrainBlocks() { m_promptQueueDrainBlockedChatIds.clear(); }
    // The queue being drained for the chat (the prompt queue keeps it).
    void setProcessingPromptQueue(const QString& chatId, bool processing)
    {
        if (processing)
            m_processingQueueChatIds.insert(chatId);
        else
            m_processingQueueChatIds.remove(chatId);
    }
    void clearProcessingPromptQueues() { m_processingQueueChatIds.clear(); }
    // The number of queued prompts per chat (the prompt queue keeps it).
    void setQueuedPromptCounts(QHash<QString, int> counts) { m_queuedPromptCounts = std::move(counts); }
    // Told when every queued prompt is forgotten (the prompt queue, which holds them).
    void setPromptQueueHolder(AiPromptQueueHolder* holder) { m_promptQueueHolder = holder; }
    // Forgets every queued prompt; true when there was any entry.
    bool clearPromptQueues();
    // A session reset: every session's timers and stream stop, its turn
    // completer ends, and the registry, the binding, the queues being drained
    // and the queue blocks are forgotten. User aborts survive.
    void endAllTurnsForSessionReset();
    // Cancels every session's timers and stream and forgets them.
    void dispose();
    // A deleted chat's session: its stream subscription is cancelled (awaited),
    // its timers stop, it is forgotten, and so is a binding to it.
    QCoro::Task<void> endTurnOfDeletedChat(QString chatId);
    // Lets a state change made just before be painted before slow work starts.
    static QCoro::Task<void> yieldUiFrame();

    // --- Registry -------------------------------------------------------------
    AiActiveTurnSession* turnOrNull(const std::optional<QString>& chatId);
    AiActiveTurnSession& ensureTurn(const QString& chatId);
    AiActiveTurnSession* selectedTurn();
    AiActiveTurnSession* boundTurn();
    // Bound turn, else selected chat's, else the idle session.
    AiActiveTurnSession& turn();
    // What the panel shows: the selected chat's session, else the idle one.
    AiActiveTurnSession& uiTurn();
    // The session of the chat the work is bound to.
    AiActiveTurnSession& turnFor(const AiTurnContext& context) { return ensureTurn(context.chatId); }
    QStringList turnKeys() const { return m_turnOrder; }
    // The chat the synchronous path is bound to, if any.
    const std::optional<QString>& boundTurnId() const { return m_boundTurnId; }
    std::optional<QString> resolvedBoundChatId() const;
    std::optional<QString> contextUsageChatId() const;

    // --- Busy and streaming state ---------------------------------------------
    void clearIdleTurnBusyFlags();
    std::optional<QString> streamingChatId();
    void setStreamingChatId(const std::optional<QString>& chatId);
    std::optional<QString> activeTurnChatId();
    void setActiveTurnChatId(const std::optional<QString>& chatId);
    // The turn() session streams.
    bool isTurnStreaming() { return turn().isStreaming(); }
    void setIsStreaming(bool streaming);
    // The panel's session streams.
    bool isStreaming() { return uiTurn().isStreaming(); }
    bool isStreamingInSelectedChat();
    bool isAgentTurnActive() { return turn().agentTurnCompleter().has_value() || turn().isActiveTurn(); }
    bool anyTurnBusy() const;
    bool isSelectedChatTurnBusy();
    bool isProcessingAnyPromptQueue() const { return !m_processingQueueChatIds.isEmpty(); }
    bool hasQueuedPromptsAnywhere() const;
    // Read by the chat list's busy queries.
    const AiActiveTurnSession* findTurn(const QString& chatId) const
    {
        const auto it = m_turns.find(chatId);
        return it == m_turns.end() ? nullptr : it->second.get();
    }
    int queuedPromptCount(const QString& chatId) const { return m_queuedPromptCounts.value(chatId); }
    bool isProcessingPromptQueue(const QString& chatId) const { return m_processingQueueChatIds.contains(chatId); }
    QStringList processingPromptQueueChatIds() const { return QStringList(m_processingQueueChatIds.cbegin(), m_processingQueueChatIds.cend()); }
    void stopProcessingPromptQueue(const QString& chatId) { m_processingQueueChatIds.remove(chatId); }
    bool hasPendingChatTurnWork() const
    {
        return anyTurnBusy() || isProcessingAnyPromptQueue() || hasQueuedPromptsAnywhere();
    }

    // --- What the running turn shows and uses ---------------------------------
    // The selected chat shows its orchestration phases, or its status line is
    // an internal phase by the turn-phase or the delivery rules; not while the
    // agent itself runs, whose text is the reply being written.
    bool isInternalTurnPhase();
    // The plan of the selected chat's turn, for the streaming message view.
    std::optional<AiTurnPlan> activeTurnPlan() { return uiTurn().activeTurnPlan(); }
    const std::optional<AiCursorTurnModelParams>& cursorTurnModelParams() { return turn().cursorTurnModelParams(); }
    void setCursorTurnModelParams(std::optional<AiCursorTurnModelParams> params)
    {
        turn().setCursorTurnModelParams(std::move(params));
    }
    // Where the turn's messages go: the streaming chat's, else the selected chat's.
    std::optional<QString> turnMessagesPath();

    // --- Live diff cards ------------------------------------------------------
    // Who keeps the streaming part's live diff card for a path (the controller
    // sets the live file-diff cards').
    void setLiveFileDiffCardHandler(std::function<void(const AiTurnContext&, const QString&)> handler)
    {
        m_ensureLiveFileDiffCardForPath = std::move(handler);
    }
    // A file changed on disk while the selected chat's turn is busy: its live
    // diff card is refreshed, bound to that chat.
    void noteDiskEditDuringActiveTurn(const QString& path);
    // The agent's file tool of the chat's busy turn finished editing the path:
    // its live diff card is refreshed, bound to that chat.
    void noteToolEditedFile(const QString& chatId, const QString& path);
    // Who records a file the agent's tool edited as an edited file of its
    // chat (the controller sets the project files'; it refreshes the live card).
    void setChatEditedFileRecorder(std::function<void(const QString& chatId, const QString& path)> recorder)
    {
        m_recordChatEditedFile = std::move(recorder);
    }
    // A file the agent's tool edited: an edited file of the chat, and its live card.
    void recordChatEditedFile(const QString& chatId, const QString& path);
    // Told of each project-relative path an agent's file tool finished
    // writing (the dependency assist watches its manifests).
    void setAgentFileWriteHandler(std::function<void(const QString&)> handler)
    {
        m_onAgentFileWritten = std::move(handler);
    }
    void noteAgentFileWritten(const QString& path)
    {
        if (m_onAgentFileWritten)
            m_onAgentFileWritten(path);
    }
    // The bound chat's live diff card for the path is refreshed.
    void ensureLiveFileDiffCardForPath(const AiTurnContext& context, const QString& path)
    {
        if (m_ensureLiveFileDiffCardForPath)
            m_ensureLiveFileDiffCardForPath(context, path);
    }

    // --- Binding work to its chat ---------------------------------------------
    // Runs `action` bound to the chat: the chat's session exists for the whole
    // run, `boundTurnId()` names it on the synchronous path, and the action gets
    // the context it must use to reach its session after any await. On exit
    // (also by an exception, which passes on unchanged) the previous binding
    // comes back when its session still exists.
    template <class Action>
    auto runWithTurn(QString chatId, Action action) -> decltype(action(AiTurnContext{}))
    {
        const std::optional<QString> previous = m_boundTurnId;
        ensureTurn(chatId);
        m_boundTurnId = chatId;
        const AiTurnContext context{chatId};
        struct Restore {
            AiAssistantTurns* self;
            std::optional<QString> previous;
            ~Restore() { self->m_boundTurnId = AiTurnBinding::restoreBoundTurnId(self->turnKeys(), previous); }
        } restore{this, previous};
        auto running = action(context);
        co_return co_await running;
    }
    template <class Action>
    void runWithTurnSync(const QString& chatId, Action action)
    {
        const std::optional<QString> previous = m_boundTurnId;
        ensureTurn(chatId);
        m_boundTurnId = chatId;
        try {
            action(AiTurnContext{chatId});
        } catch (...) {
            m_boundTurnId = AiTurnBinding::restoreBoundTurnId(turnKeys(), previous);
            throw;
        }
        m_boundTurnId = AiTurnBinding::restoreBoundTurnId(turnKeys(), previous);
    }

    // State a test sets up directly.
    class Testing;

private:
    void removeTurn(const QString& chatId);

    AiAssistantChats& m_chats;
    std::map<QString, std::unique_ptr<AiActiveTurnSession>> m_turns;
    QStringList m_turnOrder; // insertion order of m_turns
    AiActiveTurnSession m_idleTurn;
    std::optional<QString> m_boundTurnId;
    QSet<QString> m_processingQueueChatIds;
    QSet<QString> m_userAbortedChatIds;
    QSet<QString> m_promptQueueDrainBlockedChatIds;
    QHash<QString, int> m_queuedPromptCounts; // per chat; the prompt queue fills it
    std::function<void(const AiTurnContext&, const QString&)> m_ensureLiveFileDiffCardForPath;
    std::function<void(const QString&, const QString&)> m_recordChatEditedFile;
    std::function<void(const QString&)> m_onAgentFileWritten;
    AiPromptQueueHolder* m_promptQueueHolder = nullptr;
};

class AiAssistantTurns::Testing {
public:
    explicit Testing(AiAssistantTurns& turns) : m_turns(turns) {}
    QSet<QString>& userAbortedChatIds() { return m_turns.m_userAbortedChatIds; }
    QHash<QString, int>& queuedPromptCounts() { return m_turns.m_queuedPromptCounts; }
    QSet<QString>& processingQueueChatIds() { return m_turns.m_processingQueueChatIds; }

private:
    AiAssistantTurns& m_turns;
};
