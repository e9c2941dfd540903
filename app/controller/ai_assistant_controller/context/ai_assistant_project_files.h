#pragma once
// The assistant's own view of the project's files: the text files as last
// read from disk, the in-memory contents that override them until the disk
// catches up, the local changes made between reloads (editor saves, explorer
// operations, rejected hunks), the serialised application of agent file
// edits, each chat's list of edited files, and the file baselines of a turn's
// user message (what a file looked like before the turn first changed it).
//
// Invariants: paths are project-relative with "/"; lookups compare paths
// exactly; the first baseline recorded for a path in a turn wins; the list
// handed out by files() is replaced on reload (never changed in place by a
// reload), so readers may compare by identity.

#include "controller/ai_assistant_controller/chats/ai_turn_binding.h"
#include "infra/async/generation.h"
#include "infra/async/lifetime_guard.h"
#include "infra/async/serial_queue.h"
#include "model/message/message_model.h"
#include "model/project/file_model.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AiAssistantChats;
class AiAssistantComposer;
class AiAssistantHost;
class AiAssistantTurns;
class AiProjectFilesWorkspace;
class AiTurnContextNeighbour;

class AiAssistantProjectFiles {
public:
    struct Pieces {
        AiAssistantHost& host;
        AiAssistantChats& chats;
        AiAssistantTurns& turns;
        AiAssistantComposer& composer;
    };
    AiAssistantProjectFiles(Pieces pieces, AiTurnContextNeighbour& context, AiProjectFilesWorkspace& workspace);
    AiAssistantProjectFiles(const AiAssistantProjectFiles&) = delete;
    AiAssistantProjectFiles& operator=(const AiAssistantProjectFiles&) = delete;
    ~AiAssistantProjectFiles();

    // Tests and the pieces that land later put their own neighbours in.
    void useNeighbours(AiTurnContextNeighbour& context, AiProjectFilesWorkspace& workspace)
    {
        m_context = &context;
        m_workspace = &workspace;
    }
    AiProjectFilesWorkspace& workspace() { return *m_workspace; }
    // The pieces the file copy works with (the revert works with them too).
    const Pieces& pieces() const { return m_pieces; }

    // --- Files from disk --------------------------------------------------------
    const QList<FileModel>& files() const { return m_files; }
    // Only when the folder on disk is the source of truth: reads the project's
    // text files (on a worker) and, when they differ from the held ones, takes
    // them, drops the overrides the disk caught up with, invalidates the
    // context caches and refreshes the effective skills. A failed read reaches
    // the caller and changes nothing; so does a read that a local change or a
    // newer reload overtook while it ran (the later one wins).
    QCoro::Task<void> reloadDiskFileModels(bool notify = true);
    // The same with nobody waiting for it: a failure is logged.
    void reloadDiskFileModelsInBackground();
    // After the agent wrote the folder from its own process: the folder's
    // revision may not have moved yet, so what the read cache holds for it
    // is dropped before the reload. The bound turn's first such reload notes
    // which files existed empty before it.
    QCoro::Task<void> reloadDiskFileModelsAfterAgentWrites();
    // The same object, or the same length and, pair by pair, the same path,
    // update time (instant and time-zone flag) and content. Contents are
    // compared by length and hash before the full text, on a worker.
    static QCoro::Task<bool> fileModelsEqual(QList<FileModel> a, QList<FileModel> b);
    // The comparison itself (what the worker runs).
    static bool fileModelsEqualNow(const QList<FileModel>& a, const QList<FileModel>& b);

    // --- Overrides and reading ----------------------------------------------------
    // The stream's content for a path before the disk has it.
    void setContentOverride(const QString& path, const QString& content) { m_overrides.insert(path, content); }
    void clearContentOverride(const QString& path) { m_overrides.remove(path); }
    const QHash<QString, QString>& contentOverrides() const { return m_overrides; }
    // files() with each overridden file's content replaced (update time now);
    // an override for an unknown path adds nothing.
    QList<FileModel> effectiveFileModels() const;
    // The override, else the first file's content, else "".
    QString contentForPath(const QString& path) const;
    // The first file with exactly that path; null when none.
    const FileModel* findFileByPath(const QString& path) const;
    bool pathExistsForAiEdit(const QString& path) const { return findFileByPath(path) != nullptr; }
    // The bound turn applied the path, or a file has it.
    bool hasSessionContentForPath(const QString& path);
    // The session reset: files and overrides are emptied (edited-file lists stay).
    void clearForSessionReset();

    // --- Local changes between reloads -------------------------------------------
    // An empty path does nothing.
    void updateFileContentLocal(const QString& path, const QString& content, bool invalidateContext = true,
                                bool notify = true);
    QCoro::Task<void> registerNewFileLocal(QString path, QString content);
    // Only for two different non-empty paths; a path no file has adds nothing.
    QCoro::Task<void> renameFileLocal(QString oldPath, QString newPath);
    QCoro::Task<void> deleteFileLocal(QString path);
    // Every file with the path gets the baseline as content (a new list); a
    // path no file has adds nothing.
    void restoreInMemoryFileToBaseline(const QString& baseline, const QString& path);
    // The language id of a new in-memory file, by the text after the last ".".
    static QString languageFromPath(const QString& path);

    // --- Applying agent file edits --------------------------------------------------
    // Runs the applications one at a time, in the order they asked; a failed
    // one passes its error to its caller and does not block the next.
    template <class T>
    QCoro::Task<T> withFileApplyLock(std::function<QCoro::Task<T>()> action)
    {
        return m_fileApply.run<T>(std::move(action));
    }

    // --- Edited files of a chat -------------------------------------------------------
    // Adds the path (resolved against the project's files) to the chat's list
    // once, stores the list, tells cloud sync and, while the chat's turn is
    // busy, refreshes its live diff card. Leaked skill files are never kept.
    void recordConversationEditedFile(const QString& chatId, const QString& path);
    // Loads the chat's stored list once (without leaked skill files).
    void hydrateConversationEditedFiles(const QString& chatId);
    static QStringList filterLeakedEditedPaths(const QStringList& paths);
    QStringList editedFilePathsForChat(const QString& chatId);
    // Replaces the chat's list in memory only (the stored list stays).
    void replaceEditedFilesInMemory(const QString& chatId, const QStringList& paths)
    {
        m_conversationEditedFiles.insert(chatId, paths);
    }
    // Replaces the chat's list in memory and in the store.
    void storeEditedFilesForChat(const QString& chatId, const QStringList& paths);
    // The chat's own clear: memory and store.
    void clearEditedFilesForChat(const QString& chatId);

    // --- File baselines of the turn's user message ---------------------------------------
    // On the bound turn's pending user message; the first non-empty baseline
    // of a path wins. Stored at once while no turn of the bound or the selected
    // chat is busy, else when the turn ends.
    void recordTurnFileBaselineOnUserMessage(const QString& contentBeforeEdit, const QString& path);
    // Saves the message with the baselines; a failed save keeps them in memory.
    QCoro::Task<void> persistUserMessageFileBaselines(FileBaselines baselines, QString messageId);
    // The turn's end: the baselines whose save waited for it are saved now.
    QCoro::Task<void> flushPendingUserMessageFileBaselines(AiTurnContext context);
    // The trimmed text of the bound turn's pending user message; none without one.
    std::optional<QString> activeTurnUserMessageText();

private:
    QString projectId() const;
    QStringList knownProjectPaths() const;
    QString resolveEditedPath(const QString& path) const;
    // The only project file with that file name when its path differs.
    std::optional<QString> catalogPathForBaseline(const QString& path) const;
    void upsertInMemoryFile(const QString& path, const QString& content, bool invalidateContext);
    void invalidateContextCaches();

    Pieces m_pieces;
    AiTurnContextNeighbour* m_context;
    AiProjectFilesWorkspace* m_workspace;
    QList<FileModel> m_files;
    QHash<QString, QString> m_overrides;
    QHash<QString, QStringList> m_conversationEditedFiles;
    // Every change of m_files takes a new generation; a reload takes the list
    // it read only while its own is still the newest.
    Generation m_filesGeneration;
    SerialQueue m_fileApply;
    // Tells a resumed reload whether this object still exists.
    LifetimeGuard m_lifetime;
};
