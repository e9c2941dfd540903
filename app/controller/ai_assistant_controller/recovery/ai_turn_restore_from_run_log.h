#pragma once
// A turn the program lost when it ended during the turn (a crash, a kill)
// is restored from the sidecar's run log when its chat is shown again: the
// chat's durable checkpoint was written by an earlier run of the program,
// the chat's transcript ends with the user message that went unanswered, and
// the run's log on disk holds what the agent did. The logged events are
// applied to the chat's turn again (its reply text, the file cards of its
// edits, the chat's edited files), the project's files are read again from
// disk (the agent's edits are there), and the turn is finished as a turn
// that streamed them: the reply and its edit cards are stored and shown.
//
// A run the sidecar still runs is left to the live follow of the automatic
// resume; a log that ended without a result finishes the turn with what it
// holds, marked as not succeeded. Nothing is billed again: the usage of the
// lost turn is settled by its durable billing intent.

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

#include <optional>

class AiAssistantChats;
class AiAssistantDelivery;
class AiAssistantHost;
class AiAssistantProjectFiles;
class AiAssistantStreamEvents;
class AiAssistantTurnFinish;
class AiAssistantTurns;
struct CursorStreamEvent;

class AiTurnRestoreFromRunLog {
public:
    // The chat, its turn and delivery, the stream's edited files, the project's files and the finish the restore
    // drives, and the open project.
    struct Pieces {
        AiAssistantHost& host;
        AiAssistantChats& chats;
        AiAssistantTurns& turns;
        AiAssistantDelivery& delivery;
        AiAssistantStreamEvents& streamEvents;
        AiAssistantProjectFiles& projectFiles;
        AiAssistantTurnFinish& turnFinish;
    };

    explicit AiTurnRestoreFromRunLog(Pieces pieces);

    // True when the chat's lost turn was restored (its checkpoint is then gone).
    QCoro::Task<bool> restoreLostTurn(QString chatId);

private:
    std::optional<QString> unansweredUserMessageId(const QString& chatId) const;
    QCoro::Task<QList<CursorStreamEvent>> loggedEvents(QString runId);
    QCoro::Task<void> replayAndFinish(QString chatId, QString userMessageId, QList<CursorStreamEvent> events);

    Pieces m_pieces;
    // Checkpoints written before this are an earlier run's.
    qint64 m_startedAtMs;
};
