#pragma once
// Turns the agent's run events into assistant message text while a turn
// streams: prose is appended, reasoning goes into a thinking block, and tool
// calls become work blocks (commands, explore and task lines, the to-do list,
// file cards) placed into the same text. Holds no state: everything lives in
// the turn passed in, so one instance serves every chat.
//
// Invariants kept in the text: at most one command block per call, one explore,
// tasks and to-do block, one file block per path; a thinking block is always
// closed by prose, a tool call, done or error.

#include "remote/cursor/cursor_stream_event.h"

#include <QString>

#include <chrono>
#include <optional>

struct AiActiveTurnSession;

class AiStreamHandler {
public:
    static constexpr int liveShellOutputLimit = 6000;
    static constexpr int liveShellLineLimit = 30;
    static constexpr std::chrono::milliseconds liveShellRefreshInterval{300};

    // A failure text when the event ends the run in failure, else none.
    static std::optional<QString> applyEvent(const CursorStreamEvent& event, AiActiveTurnSession& turn);

    // Exposed for tests and the turn header.
    static QString toolLabel(const QString& name, const QString& status, const std::optional<QString>& argsSummary);
    static std::optional<QString> taskLabel(const std::optional<QString>& status, const std::optional<QString>& taskText);
    static std::optional<QString> runStatusLabel(const std::optional<QString>& message,
                                                 const std::optional<QString>& status);
    static bool runFailed(const CursorStreamEvent& event);
    // The text the assistant shows for a failed run: for a run that failed
    // because no model is configured, modelNotConfiguredText.
    static QString failureMessage(const CursorStreamEvent& event);
    // Says plainly that no model is configured, and names the settings and the
    // settings file that choose one.
    static QString modelNotConfiguredText();

private:
    static void applyMessage(const CursorStreamEvent& event, AiActiveTurnSession& turn);
    static void applyThinking(const CursorStreamEvent& event, AiActiveTurnSession& turn);
    static void applyToolCall(const CursorStreamEvent& event, AiActiveTurnSession& turn);
    static void appendLiveShellOutput(const CursorStreamEvent& event, AiActiveTurnSession& turn);
    static void upsertTaskMessageFence(const CursorStreamEvent& event, AiActiveTurnSession& turn);
    static void upsertShellFence(const CursorStreamEvent& event, AiActiveTurnSession& turn);
    static void upsertFileDiffFence(const CursorStreamEvent& event, AiActiveTurnSession& turn);
    static void upsertExploreFence(const CursorStreamEvent& event, AiActiveTurnSession& turn);
    static void upsertTaskFence(const CursorStreamEvent& event, AiActiveTurnSession& turn);
    static void upsertTodoFence(const CursorStreamEvent& event, AiActiveTurnSession& turn);
    static void writeTaskLine(const QString& key, const QString& line, AiActiveTurnSession& turn);
    static void closeThinkingFence(AiActiveTurnSession& turn);
    // False when the event is a replay; raises the last applied number.
    static bool passesSequenceGuard(const CursorStreamEvent& event, AiActiveTurnSession& turn);
};
