#pragma once
// Taking back file writes of a turn that must not stand: the writes an agent
// made in Ask mode, where the project must not change. Only paths the turn
// itself wrote are touched; each goes back to the baseline the turn recorded
// for it (an empty baseline means the turn created the file, which is then
// deleted). A path without a recorded baseline is left alone, and a disk
// write or delete that fails is reported, never counted as reverted.

#include "controller/ai_assistant_controller/chats/ai_turn_binding.h"

#include <QCoro/QCoroTask>

#include <QString>
#include <QStringList>

class AiAssistantChats;
class AiAssistantComposer;
class AiAssistantHost;
class AiAssistantProjectFiles;
class AiAssistantTurns;
class AiTurnContextNeighbour;

struct AiFileRevertOutcome {
    // Restored (or deleted) in memory and, where the disk is the source of
    // truth, on disk; in the order given.
    QStringList reverted;
    // The turn wrote them but recorded no baseline: left as they are.
    QStringList withoutBaseline;
    // The disk write or delete failed (the in-memory copy is restored).
    QStringList failed;
};

class AiAssistantFileRevert {
public:
    AiAssistantFileRevert(AiAssistantProjectFiles& files, AiTurnContextNeighbour& context);
    void useContext(AiTurnContextNeighbour& context) { m_context = &context; }

    // Ask mode only: the paths the turn wrote go back to their baselines; the
    // chat's in-memory edited list loses the reverted paths, the turn forgets
    // what it applied, and the files are reloaded from disk. What could not be
    // reverted is logged and shown as the turn's error.
    QCoro::Task<AiFileRevertOutcome> revertAskModeUnauthorizedWrites(AiTurnContext context);
    // No write counts as unsafe yet: always empty.
    QCoro::Task<QStringList> revertUnsafeStreamingFileWrites(AiTurnContext context);
    // Reverts the given paths that the turn wrote, one at a time, in order; a
    // path with "\" separators matches in its given and its "/" form.
    QCoro::Task<AiFileRevertOutcome> revertStreamingFilePaths(AiTurnContext context, QStringList paths);

    // The message shown when Ask-mode writes could not all be taken back.
    static QString askRevertIncompleteText(const AiFileRevertOutcome& outcome);

private:
    AiAssistantProjectFiles& m_files;
    AiAssistantHost& m_host;
    AiAssistantChats& m_chats;
    AiAssistantTurns& m_turns;
    AiAssistantComposer& m_composer;
    AiTurnContextNeighbour* m_context;
};
