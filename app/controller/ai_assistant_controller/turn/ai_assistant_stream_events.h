#pragma once
// Applying one event of an agent run, live or read back from the run log: the
// stream handler turns it into the chat's turn state and text, then the
// bookkeeping of the event follows (failure text, durable checkpoint, billing,
// the agent's id and tools, usage merged once per run or leg, edited files,
// running tool calls, shell supervision notices for the agent, questions and
// the display refresh). Every step addresses the chat by id, so events of two
// chats never mix.
//
// The streaming leg's text operations are the session's own
// (AiActiveTurnSession::appendStreamingChunk and its readers).

#include "controller/ai_assistant_controller/chats/ai_turn_binding.h"
#include "model/ai/ai_cursor_usage.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

class AiAssistantChats;
class AiAssistantHost;
class AiAssistantTurns;
class AiRunBillingQueue;
class AiStreamDisplayRefresh;
class AiStreamTurnContextSink;
struct AiActiveTurnSession;
struct CursorStreamEvent;

class AiAssistantStreamEvents {
public:
    AiAssistantStreamEvents(AiAssistantHost& host, AiAssistantChats& chats, AiAssistantTurns& turns,
                            AiRunBillingQueue& billing, AiStreamDisplayRefresh& display, AiStreamTurnContextSink& context);
    AiAssistantStreamEvents(const AiAssistantStreamEvents&) = delete;
    AiAssistantStreamEvents& operator=(const AiAssistantStreamEvents&) = delete;

    // Call bound to the chat. Events of a stopped turn are dropped unless its
    // settlement is still pending; events of a chat that is gone are dropped.
    void applyCursorStreamEvent(const QString& chatId, const CursorStreamEvent& event, const QString& projectId);
    // Saves the chat's checkpoint from the session when it follows a run.
    void persistDurableCheckpoint(const QString& chatId, const QString& projectId, const AiActiveTurnSession& session);
    // At most once per run id, or once per leg without one.
    void mergeCursorUsage(const std::optional<AiCursorUsage>& usage, const QString& chatId,
                          const std::optional<QString>& runId);

    void trackCursorActiveToolCall(const QString& chatId, const CursorStreamEvent& event);
    void recordCursorEditedFilesFromToolCall(const QString& chatId, const CursorStreamEvent& event);
    void noteCursorShellThrash(const QString& chatId, const CursorStreamEvent& event);
    void noteCursorShellCompletion(const QString& chatId, const CursorStreamEvent& event);
    // A recorded file edit while a project folder is open; does no work.
    void scheduleMidTurnVerifyAfterEdit() {}

    // The last agent id seen per chat; used when the session has none.
    const QHash<QString, QString>& cursorAgentIdByChat() const { return m_cursorAgentIdByChat; }
    // A deleted chat: the agent id it kept, trimmed (empty when none), now forgotten.
    QString takeCursorAgentIdForChat(const QString& chatId)
    {
        m_agentSidecarTokenByChat.remove(chatId);
        return m_cursorAgentIdByChat.take(chatId).trimmed();
    }
    std::optional<QString> cursorAgentIdFor(const QString& chatId) const;
    // The chat's remembered agent id while the sidecar that ran it still
    // runs: that agent still holds the conversation. A sidecar started since
    // knows no history of it, so none is answered then.
    std::optional<QString> rememberedAgentIdWithHistory(const QString& chatId) const;
    const QHash<QString, QStringList>& agentToolNamesByChat() const { return m_agentToolNamesByChat; }
    const QHash<QString, AiCursorUsage>& lastCursorUsageByChat() const { return m_lastCursorUsageByChat; }

private:
    bool isWebProject() const;
    bool hasProjectFolder() const;
    // A finished replace edit of a file the turn holds no text for before it:
    // that text, worked back from the file on disk, becomes its baseline.
    void rememberTextBeforeReplaceEdit(const CursorStreamEvent& event, AiActiveTurnSession& session) const;

    AiAssistantHost& m_host;
    AiAssistantChats& m_chats;
    AiAssistantTurns& m_turns;
    AiRunBillingQueue& m_billing;
    AiStreamDisplayRefresh& m_display;
    AiStreamTurnContextSink& m_context;
    QHash<QString, QString> m_cursorAgentIdByChat;
    // The launch token of the sidecar each remembered agent id came from.
    QHash<QString, QString> m_agentSidecarTokenByChat;
    QHash<QString, QStringList> m_agentToolNamesByChat;
    QHash<QString, AiCursorUsage> m_lastCursorUsageByChat;
};
