/*
 * Takes paths that a turn wrote back to the text recorded before it. The Ask-mode entry gathers
 * candidates from the turn's applied paths and its tools' touches, hands them to the per-path
 * revert, then uses the outcome to trim the chat's edited list, reload from disk and raise the
 * turn's error. The per-path revert picks a baseline, first from the stream and then from the user
 * message, and changes the memory before the disk. Since disk work suspends, the turn is fetched
 * again by its context after waits instead of being held by reference.
 */
#include "controller/ai_assistant_controller/context/ai_assistant_file_revert.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/context/ai_assistant_project_files.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_session_neighbours.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/ai_assistant_controller/context/ai_project_files_neighbours.h"
#include "services/ai/core/ai_cursor_mode_contract.h"
#include "services/project/project_disk_read_cache.h"
#include "services/project/project_workspace_helper.h"

#include <QDebug>

#include <exception>

namespace {

// Gives the separator form used below for in-memory and disk work: "lib\main.dart" becomes
// "lib/main.dart", and a path that already uses "/" comes back unchanged.
QString slashForm(const QString& path)
{
    QString out = path;
    out.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return out;
}

// The user-message baselines of the session's pending turn.
FileBaselines userBaselinesForPendingTurn(const AiActiveTurnSession& session, const QList<MessageModel>& messages)
{
    const QString id = session.pendingTurnUserMessageId().value_or(QString());
    if (id.isEmpty())
        return {};
    for (const MessageModel& message : messages)
        if (message.uid == id)
            return message.fileBaselines;
    return {};
}

// contains() is asked before value() because a recorded empty text and a missing record mean
// different things to the revert: the first can lead to a delete, the second leaves the file
// alone. The path as given wins over its "/" form when both are recorded.
std::optional<QString> firstBaseline(const FileBaselines& baselines, const QString& path, const QString& slash)
{
    if (baselines.contains(path))
        return baselines.value(path);
    if (baselines.contains(slash))
        return baselines.value(slash);
    return std::nullopt;
}

} // namespace

AiAssistantFileRevert::AiAssistantFileRevert(AiAssistantProjectFiles& files, AiTurnContextNeighbour& context)
    : m_files(files),
      m_host(files.pieces().host),
      m_chats(files.pieces().chats),
      m_turns(files.pieces().turns),
      m_composer(files.pieces().composer),
      m_context(&context)
{
}

QCoro::Task<AiFileRevertOutcome> AiAssistantFileRevert::revertStreamingFilePaths(AiTurnContext context,
                                                                                 QStringList paths)
{
    AiFileRevertOutcome outcome;
    AiProjectFilesWorkspace& workspace = m_files.workspace();
    const std::optional<QString> root = workspace.diskRoot();
    AiActiveTurnSession& start = m_turns.turnFor(context);
    // Taken once before the first wait, as the message list can change while a disk write is
    // pending.
    const FileBaselines userBaselines = userBaselinesForPendingTurn(start, m_chats.messages());

    for (const QString& path : paths) {
        AiActiveTurnSession& session = m_turns.turnFor(context);
        const QString slash = slashForm(path);
        QSet<QString> written = session.streamAppliedFilePaths();
        for (const AiContextLastTouch& touch : session.cursorEditedPaths())
            written.insert(touch.path);
        // Only what this turn wrote; an older turn's review baseline is not a reason.
        if (!written.contains(path) && !written.contains(slash))
            continue;
        // The stream's baseline takes precedence; the user message's is a fallback for paths the
        // stream has none for.
        std::optional<QString> baseline = firstBaseline(session.streamBaselineFiles(), path, slash);
        if (!baseline)
            baseline = firstBaseline(userBaselines, path, slash);
        // A file that was there with no text goes back to no text.
        const bool existedEmpty = (!baseline || baseline->isEmpty()) && session.existedEmptyBeforeTurn(path);
        // An empty baseline alone would read as "created by the turn" and end in a delete further
        // down; this flag keeps the file and writes it back with empty text. It also supplies a
        // baseline when none was recorded.
        if (existedEmpty)
            baseline = QString();
        if (!baseline) {
            // Nothing says what the file was before: it stays, with its review.
            outcome.withoutBaseline.append(path);
            continue;
        }
        workspace.dismissAiDiff(slash);
        session.forgetAppliedFile(path);
        session.forgetAppliedFile(slash);
        // The disk is touched only if a root is set, the disk is the source of truth and the path
        // is an editable text file. Otherwise the revert stays in memory, and diskOk keeps its
        // initial true, so the path still counts as reverted.
        const bool onDisk = root && !root->isEmpty() && workspace.diskSourceOfTruth()
                            && ProjectWorkspaceHelper::isEditableTextPath(slash);
        bool diskOk = true;
        if (!baseline->isEmpty() || existedEmpty) {
            m_files.restoreInMemoryFileToBaseline(*baseline, slash);
            if (onDisk) {
                workspace.suppressDiskWatchForPath(slash);
                auto writing =
                    ProjectWorkspaceHelper::writeTextFileUnlessDestructive(*root, slash, *baseline, true, existedEmpty);
                diskOk = co_await writing;
            }
        } else {
            // An empty baseline of a file that was not there: the turn created it.
            auto deleting = m_files.deleteFileLocal(slash);
            co_await deleting;
            if (onDisk) {
                workspace.suppressDiskWatchForPath(slash);
                auto removing = ProjectWorkspaceHelper::deletePath(*root, slash);
                diskOk = co_await removing;
            }
        }
        if (onDisk)
            workspace.notifyLocalDiskWrite(slash);
        (diskOk ? outcome.reverted : outcome.failed).append(path);
    }

    if (!outcome.reverted.isEmpty() || !outcome.failed.isEmpty()) {
        AiActiveTurnSession& session = m_turns.turnFor(context);
        session.invalidateDisplayBaselines();
        m_context->invalidateContextCaches();
        m_host.notifyUi();
    }
    if (!outcome.reverted.isEmpty())
        qInfo().noquote() << "ControllerAiAssistant: reverted unsafe edit write(s): " + outcome.reverted.join(", ");
    co_return outcome;
}

QCoro::Task<QStringList> AiAssistantFileRevert::revertUnsafeStreamingFileWrites(AiTurnContext context)
{
    (void)context;
    co_return QStringList();
}

QCoro::Task<AiFileRevertOutcome> AiAssistantFileRevert::revertAskModeUnauthorizedWrites(AiTurnContext context)
{
    AiActiveTurnSession& session = m_turns.turnFor(context);
    // The mode routed for this turn decides, and the composer's current mode only fills in when
    // the turn has none, so switching the composer during a routed turn does not change the
    // answer.
    const AiAgentMode mode = session.effectiveAgentModeForTurn().value_or(m_composer.effectiveAgentMode());
    if (!AiCursorModeContract::forEffectiveMode(mode).revertsUnauthorizedWrites)
        co_return AiFileRevertOutcome{};

    // This turn's writes only: what it applied and what its tools edited.
    QStringList paths;
    QStringList applied(session.streamAppliedFilePaths().begin(), session.streamAppliedFilePaths().end());
    applied.sort();
    for (const QString& path : applied)
        if (!path.trimmed().isEmpty() && !paths.contains(path))
            paths.append(path);
    for (const AiContextLastTouch& touch : session.cursorEditedPaths())
        if (!touch.path.trimmed().isEmpty() && !paths.contains(touch.path))
            paths.append(touch.path);
    if (paths.isEmpty())
        co_return AiFileRevertOutcome{};

    auto reverting = revertStreamingFilePaths(context, paths);
    const AiFileRevertOutcome outcome = co_await reverting;
    AiActiveTurnSession& after = m_turns.turnFor(context);
    if (!outcome.reverted.isEmpty()) {
        QStringList edited = m_files.editedFilePathsForChat(context.chatId);
        for (const QString& path : outcome.reverted) {
            // The edited list may hold either separator form: with "lib\a.dart" reverted, both
            // "lib\a.dart" and "lib/a.dart" leave the list.
            edited.removeAll(path);
            edited.removeAll(slashForm(path));
        }
        m_files.replaceEditedFilesInMemory(context.chatId, edited);
        after.clearAppliedEditsAndTouches();
        // The revert wrote the disk after the last read of this disk revision:
        // the cached read would bring the agent's texts back.
        if (const std::optional<QString> root = m_files.workspace().diskRoot())
            ProjectDiskReadCache::invalidate(root);
        try {
            auto reloading = m_files.reloadDiskFileModels();
            co_await reloading;
        } catch (const std::exception& error) {
            // A failed reload is only logged: the files are already reverted by now, so the
            // outcome is still returned and the error text below is still raised.
            qWarning().noquote() << "ControllerAiAssistant._revertAskModeUnauthorizedWrites reload: " << error.what();
        }
    }
    if (!outcome.withoutBaseline.isEmpty() || !outcome.failed.isEmpty()) {
        const QString text = askRevertIncompleteText(outcome);
        qWarning().noquote() << "ControllerAiAssistant: " + text;
        // The turn is fetched afresh because the reload above may have suspended since the last
        // lookup.
        m_turns.turnFor(context).fail(text);
        m_host.notifyUi();
    }
    co_return outcome;
}

QString AiAssistantFileRevert::askRevertIncompleteText(const AiFileRevertOutcome& outcome)
{
    const QStringList left = outcome.withoutBaseline + outcome.failed;
    // One path gives "the change to a.dart", two give "the changes to a.dart, b.dart". Both
    // arguments go into a single arg() call, so a "%1" inside a file name is not taken for a
    // placeholder.
    return QStringLiteral("Ask mode could not undo the change%1 to %2.")
        .arg(left.size() == 1 ? QString() : QStringLiteral("s"), left.join(", "));
}
