#pragma once
// The edit baselines of the assistant's turns: each turn's own store of the
// texts files had before it changed them, the maps the message parser gets
// for the live display and for stored messages, and the baselines kept with
// a finished assistant message. Which source a use takes, first non-empty
// wins:
//
//   live display while streaming   existence markers only (no file text is read)
//   live display after the stream  recorded file: turn, editor review, user message;
//                                  untouched file: editor review, in-memory, disk, git HEAD;
//                                  changed file without text: review, user message, git HEAD
//   stored with the finished reply turn baselines (protected paths left out), then
//                                  the old texts of the live cards
//   parsing a stored reply         its own (an empty one yields to its user message's),
//                                  editor review, turn, git HEAD
//
// Every lookup answers none or the empty text instead of failing.

#include "controller/ai_assistant_controller/context/ai_edit_baseline_sources.h"
#include "model/message/message_model.h"

#include <QCoro/QCoroTask>

#include <QString>
#include <QStringList>

#include <optional>

class AiAssistantChats;
struct AiActiveTurnSession;

class AiAssistantEditBaselines {
public:
    AiAssistantEditBaselines(AiAssistantChats& chats, AiEditBaselineSources& sources);

    // --- Path matching --------------------------------------------------------
    std::optional<QString> catalogPathForBaseline(const QString& path);
    // The in-memory text of the path (normalised, as passed, then its catalog
    // path); empty when none.
    QString sessionContentForBaseline(const QString& path);
    void aliasBaseline(FileBaselines& map, const QString& path, const QString& text);
    // Records a turn baseline under the path's forms; an empty text does nothing.
    void rememberStreamBaseline(AiActiveTurnSession& turn, const QString& path, const QString& text);

    // --- The turn's store -----------------------------------------------------
    // At each send and retry.
    static void resetStreamBaselinesForTurn(AiActiveTurnSession& turn);
    static void invalidateStreamBaselinesCache(AiActiveTurnSession& turn);
    // Existence markers for the parser: for each file of the answer, U+0001
    // when a text of it from before the turn exists, else the empty text.
    FileBaselines lightweightStreamBaselinesForParse(AiActiveTurnSession& turn, const QString& text);
    // The baselines of the turn's live cards, cached per set of changed files.
    FileBaselines streamBaselinesForDisplay(AiActiveTurnSession& turn);

    // --- Messages -------------------------------------------------------------
    FileBaselines userBaselinesForPendingTurn(const AiActiveTurnSession& turn) const;
    FileBaselines userBaselinesBeforeAssistant(const QString& assistantMessageId) const;
    FileBaselines mergeTurnUserBaselines(const QString& assistantMessageId, const FileBaselines& baselines) const;
    FileBaselines fileBaselinesForDisplayCache(const QString& assistantMessageId, const FileBaselines& baselines) const;
    FileBaselines storedChatFileBaselines() const;
    // For parsing a stored assistant message.
    FileBaselines fileBaselinesForResponse(const AiActiveTurnSession& turn, const QString& assistantMessageId,
                                           const QString& text, const FileBaselines& own);
    FileBaselines existingFilesForResponse(const AiActiveTurnSession& turn, const QString& assistantMessageId,
                                           const QString& text, const FileBaselines& own);

    // Whether the baselines hold the file as new (the empty text: it had no
    // text before a turn's edits): a file the turn changed with no earlier
    // text recorded, or, after the turn, a finished message's empty baseline.
    // Any text of it from before (the turn's or a message's), a committed
    // file and a file no baseline names answer false.
    bool recordsNewFile(const AiActiveTurnSession& turn, const QString& path);

    // --- The finished message -------------------------------------------------
    // The turn's baselines; a changed file without one is kept as new.
    FileBaselines persistedFileBaselines(const AiActiveTurnSession& turn) const;
    // Fills gaps of `map` from the live cards' old texts, then the turn baselines.
    void seedPersistedBaselinesFromStreamDisplay(const AiActiveTurnSession& turn, FileBaselines& map);
    // Writes the user message's baselines left pending while the turn was busy.
    QCoro::Task<void> flushPendingUserMessageFileBaselines(AiActiveTurnSession& turn);

    // The text before an edit: the value or the in-memory text when not
    // empty, else the disk text (also empty), else git HEAD, else empty.
    QString resolveBeforeEdit(const std::optional<QString>& value, const QString& path, const QString& inMemory);
    std::optional<QString> projectRoot() { return m_sources.projectRoot(); }
    AiEditBaselineSources& sources() { return m_sources; }

private:
    QString gitHeadTextOrEmpty(const QString& path);

    AiAssistantChats& m_chats;
    AiEditBaselineSources& m_sources;
};
