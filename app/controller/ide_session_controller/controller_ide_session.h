#pragma once
// The one state object of the project editor screen: the open tabs and the
// selected one, the expanded explorer folders, the unsaved text of each file
// and its debounced save, the project folder on disk and its watch, the
// assistant's change reviews, the panel flags and the special tabs. Every
// view of the screen reads it and calls its operations; it notifies (changed())
// when something a view shows has changed. It lives as long as the
// application and is reset, not recreated, when a project closes.
//
// Invariants:
// - Every path is normalised ("\" to "/") before it is stored, compared or used
//   as a key; the open tabs never hold a path twice after canonicalisation.
// - The published lists (openFilePaths, expandedFolderPaths, dirtyPaths) are
//   replaced by new copies only when they change, so views can compare them
//   by identity.
// - A file's unsaved text stays until a write of that very text succeeded:
//   closing its tab, resetting or disposing the session writes it first.
// UI thread only.

#include "controller/ide_session_controller/ide_session_path_map.h"
#include "model/ide/codebase_index_phase.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppTimer;
class RecursiveFileWatcher;
class SerialQueue;
struct FileWatchEvent;
class ProviderContainer;

enum class IdeSessionMode { development };
enum class EditorTab { code };

QString toText(IdeSessionMode mode);
QString toText(EditorTab tab);
QString toText(CodebaseIndexPhase phase);

// A diagnostic's message to show in a popup once its file is open.
struct PendingDiagnosticPopup {
    QString path;
    int line = 1; // 1-based, above 0
    QString message; // trimmed, not empty
    bool isError = false;

    bool operator==(const PendingDiagnosticPopup&) const = default;
};

struct PendingReveal {
    int line = 1;
    int column = 1;

    bool operator==(const PendingReveal&) const = default;
};

// What the assistant's change review of a file shows.
struct AiDiffReviewDisplay {
    int lineCount = 0;
    QString newText;
    QString previousText;

    bool operator==(const AiDiffReviewDisplay&) const = default;
};

class ControllerIdeSession : public QObject {
    Q_OBJECT
public:
    // Writes `content` to the file; completes when it is on disk and throws
    // (std::exception) when the write failed.
    using DiskSaveOperation = std::function<QCoro::Task<void>(QString content)>;

    static constexpr const char* projectRootFolderKey = "__project_root__";
    static constexpr int maxRevealPosition = 1048576;
    static constexpr std::chrono::milliseconds persistDebounce{50};
    static constexpr std::chrono::milliseconds diskSaveDebounce{400};
    static constexpr std::chrono::milliseconds ownWriteSuppression{900};
    static constexpr std::chrono::milliseconds explicitSuppression{5000};
    static constexpr std::chrono::milliseconds watchBatchDelay{500};
    static constexpr std::chrono::milliseconds diskRevisionNotifyDelay{600};
    // How long resetting or disposing waits for unsaved edits to be written.
    static constexpr std::chrono::milliseconds shutdownFlushLimit{2000};
    // Only these folders and root files are watched and fingerprinted: build
    // and dependency folders never produce events.
    static const QStringList& watchedFolders();
    static const QStringList& watchedRootFiles();
    // What the tab of a dirty file shows when the file also changed on disk.
    static constexpr const char* changedOnDiskLabel = "Changed on disk";

    // What the session asks of the rest of the application. Tests replace
    // single entries; the default ones read the application's controllers.
    struct Dependencies {
        // The open project's id; empty when none is open.
        std::function<QString()> openProjectId;
        // Maps any spelling of a project file's path onto its project path.
        std::function<std::optional<QString>(const QString& path, const QStringList& knownPaths,
                                             const QString& projectRoot)>
            resolveProjectRelativePath;
        std::function<QStringList(int diskRevision, const QString& root)> cachedDiskPaths;
        std::function<void(const QString& root)> invalidateDiskReadCache;
        std::function<bool(const QString& root, const QString& relativePath)> projectFileExists;
        std::function<bool(const QString& absolutePath)> externalFileExists;
        // The preview's debug session: starting, running or paused.
        std::function<bool()> isDebugSessionActive;
        std::function<void()> stopDebugSession;
        std::function<void()> resetPreviewPerformance;
        // Cloud sync, source control and the assistant hear of saved and
        // changed paths; an empty entry is skipped.
        std::function<void(const QString& path, const QString& projectId, bool assumePendingChanges)>
            noteLocalPathChanged;
        std::function<void(const QString& path, const QString& projectId, bool restoredToCloudBaseline)>
            clearLocalPathChanged;
        std::function<bool()> isApplyingGitWrite;
        std::function<void()> gitNoteLocalEdits;
        std::function<void()> gitExpectDirtyCatchUp;
        std::function<void()> gitScheduleRefresh;
        std::function<void(const QString& path)> gitNoteRestoredClean;
        std::function<void(const QString& path)> noteDiskEditDuringActiveTurn;
        std::function<void(const QString& content, const QString& path)> updateAssistantFileContent;
        std::function<std::optional<QString>(const QString& root, const QString& relativePath)> readProjectFile;
    };
    static Dependencies defaultDependencies();

    ControllerIdeSession();
    explicit ControllerIdeSession(Dependencies dependencies);
    ~ControllerIdeSession() override;

    // --- state ----------------------------------------------------------------
    IdeSessionMode mode() const { return m_mode; }
    EditorTab editorTab() const { return m_editorTab; }
    const std::optional<QString>& selectedFilePath() const { return m_selectedFilePath; }
    const QStringList& openFilePaths() const { return m_publishedOpenFilePaths; }
    const QStringList& expandedFolderPaths() const { return m_publishedExpandedFolderPaths; }
    const QStringList& dirtyPaths() const { return m_publishedDirtyPaths; }
    const std::optional<QString>& lastExportPath() const { return m_lastExportPath; }
    bool explorerPanelCollapsed() const { return m_explorerPanelCollapsed; }
    bool aiPanelCollapsed() const { return m_aiPanelCollapsed; }
    std::optional<double> preCollapseExplorerWidth() const { return m_preCollapseExplorerWidth; }
    std::optional<double> preCollapseAiPanelWidth() const { return m_preCollapseAiPanelWidth; }
    bool diskSourceOfTruth() const { return m_diskSourceOfTruth; }
    int diskRevision() const { return m_diskRevision; }
    int contentWriteRevision() const { return m_contentWriteRevision; }
    int localWriteRevision() const { return m_localWriteRevision; }
    int editorContentEpoch() const { return m_editorContentEpoch; }
    const std::optional<QString>& pendingRevealPath() const { return m_pendingRevealPath; }
    std::optional<int> pendingRevealLine() const { return m_pendingRevealLine; }
    std::optional<int> pendingRevealColumn() const { return m_pendingRevealColumn; }
    const std::optional<PendingDiagnosticPopup>& pendingDiagnosticPopup() const { return m_pendingDiagnosticPopup; }
    // Called with the normalised path after a path was marked written.
    std::function<void(const QString& path)> onPathWrittenToDisk;

    // --- tabs, selection and paths ---------------------------------------------
    void openFileInEditor(const QString& path);
    void selectOpenFile(const QString& path);
    // Writes the file's unsaved text first; when that write fails the tab comes
    // back, still dirty, with the error (diskSaveErrorForPath).
    void closeFile(const QString& path);
    // The file was deleted on disk: its tab and unsaved text go.
    void closeDeletedPath(const QString& path);
    void reorderOpenFileTabs(int from, int to);
    QString resolveEditorRelativePath(const QString& path) const;
    // After a rename or move: every tracked path at or below `oldPrefix`
    // moves below `newPrefix`.
    void remapTrackedPathsWithPrefix(const QString& oldPrefix, const QString& newPrefix);
    // The error of the last failed write of a path's unsaved text on closing
    // its tab; cleared when the path is written.
    std::optional<QString> diskSaveErrorForPath(const QString& path) const;

    // --- pending reveal and diagnostic popup -----------------------------------
    void openFileAtLine(const QString& path, int line, int column,
                        const std::optional<PendingDiagnosticPopup>& diagnosticPopup = std::nullopt);
    std::optional<PendingReveal> consumePendingReveal(const QString& path);
    std::optional<PendingDiagnosticPopup> consumePendingDiagnosticPopup(const QString& path);

    // --- content seeds (text of files the assistant wrote but did not save) ----
    void seedOpenFileContent(const QString& content, const QString& path);
    std::optional<QString> openFileContentSeedForPath(const QString& path) const;
    void clearOpenFileContentSeed(const QString& path);

    // --- explorer folders ------------------------------------------------------
    void toggleFolder(const QString& folder);
    void setFolderExpanded(const QString& folder);
    void expandAllFolders(const QStringList& folders);
    void collapseAllFolders();
    void revealPathInExplorer(const QString& path);

    // --- the assistant's change reviews ----------------------------------------
    void setAiDiffBaseline(const QString& baseline, const QString& path);
    std::optional<QString> aiDiffBaselineForPath(const QString& path) const;
    bool hasPendingAiDiffReview(const QString& path) const;
    IdeSessionPathMap<QString> aiDiffBaselinesSnapshot() const { return m_aiDiffBaselines; }
    void dismissAiDiff(const QString& path);
    void setAiDiffReviewDisplayPair(int lineCount, const QString& newText, const QString& previousText,
                                    const QString& path);
    std::optional<AiDiffReviewDisplay> aiDiffReviewDisplayForPath(const QString& path) const;
    void clearAiDiffReviewDisplayPair(const QString& path);
    void openDiffReview(const QString& path);
    bool isDiffReviewOpen(const QString& path) const;
    void clearDiffReview(const QString& path);
    void clearAllDiffReviews();

    // --- panels ----------------------------------------------------------------
    void toggleExplorerPanelCollapsed();
    void toggleAiPanelCollapsed();
    void ensureAiPanelExpanded();
    void storePreCollapseExplorerWidth(double width);
    void storePreCollapseAiPanelWidth(double width);

    // --- special tabs ----------------------------------------------------------
    void openPreviewPerformanceTab();
    void closePreviewPerformanceTab();
    void openChatMermaidPreview(const QString& source);
    std::optional<QString> chatMermaidPreviewSourceForPath(const QString& path) const;

    // --- saves and dirty state --------------------------------------------------
    // Stores the text as the path's unsaved edit and (re)starts its save timer.
    void scheduleDiskSave(const QString& path, DiskSaveOperation save, const QString& content);
    void updateEditedFile(const QString& content, const QString& path);
    // Runs every pending save now; the first failure ends the flush with its error.
    QCoro::Task<void> flushPendingDiskSaves();
    QCoro::Task<void> flushPendingDiskSaveForPath(QString path);
    void clearPendingDiskSave(const QString& path, const std::optional<QString>& restoredContent = std::nullopt);
    bool hasPendingDiskSaves() const;
    bool hasVisibleUnsavedEdits() const;
    bool isPathDirty(const QString& path) const;
    std::optional<QString> editedContentForPath(const QString& path) const;
    void markPathWrittenToDisk(const QString& path, const std::optional<QString>& writtenContent = std::nullopt);

    // --- synced clean contents ----------------------------------------------------
    void ensureSyncedCleanContent(const QString& content, const QString& path);
    std::optional<QString> syncedCleanContentForPath(const QString& path) const;
    bool matchesSyncedCleanContent(const QString& content, const QString& path) const;
    void clearCloudPendingIfMatchesClean(const QString& content, const QString& path);

    // --- local writes and the disk revision --------------------------------------
    void notifyLocalContentWrite(const QString& path);
    void notifyLocalDiskWrite(const std::optional<QString>& relativePath = std::nullopt);
    void suppressDiskWatchForPath(const QString& path);
    void flushPendingDiskRevisionNotify();
    void notifyProjectTreeChanged(const QStringList& paths = {});

    // --- disk root ---------------------------------------------------------------
    void setLastExportPath(const QString& path, bool watchDisk = true);
    void enableDiskSourceOfTruth(const QString& path);
    QCoro::Task<void> restoreProjectPathIfExists(std::optional<QString> localPath, QString projectId,
                                                 bool watchDisk = true);
    void ensureWatchCoversRelativePath(const QString& path);
    const std::optional<QString>& watchedRoot() const { return m_watchedRoot; }
    const QStringList& watchedPaths() const { return m_watchedPaths; }

    // --- changes made outside the application ----------------------------------------
    QCoro::Task<void> refreshFromDisk(bool force = false);
    void reloadPathsFromDisk(const QStringList& paths);
    void discardUnsavedEditsAndRefreshFromDisk();
    // Dirty paths whose file also changed on disk: their save waits until the
    // user chose to overwrite the disk or to take the disk's text.
    const QStringList& changedOnDiskPaths() const { return m_changedOnDiskPaths; }
    bool isChangedOnDisk(const QString& path) const;
    void resolveChangedOnDisk(const QString& path, bool overwriteDisk);
    // The fingerprint of the project folder: one "path:mtime-ms:size" line per
    // watched file, root files first, then each watched folder's files sorted.
    static QString diskContentFingerprint(const QString& root, const QStringList& rootFiles,
                                          const QStringList& folders);
    const std::optional<QString>& diskFingerprint() const { return m_diskFingerprint; }

    // --- persisted open tabs -------------------------------------------------------
    void schedulePersistOpenEditorFiles();
    void persistOpenEditorFilesNow();
    void restoreOpenEditorFilesForProject(const QString& projectId);

    // --- lifecycle -----------------------------------------------------------------
    // Writes unsaved edits (waiting at most shutdownFlushLimit), stores the open
    // tabs, and forgets the project. Does not notify.
    QCoro::Task<void> resetEditorState();
    // As the end of the application: writes unsaved edits (bounded), stores the
    // tabs and stops the disk watch.
    QCoro::Task<void> dispose();

Q_SIGNALS:
    void changed();

private:
    void notifyListeners() { Q_EMIT changed(); }
    QString normalize(const QString& path) const;
    void publishOpenFilePaths(bool persist = true);
    void publishDirtyPaths();
    void publishExpandedFolderPaths();
    void canonicalizeOpenFilePaths(const std::optional<QString>& preferPath = std::nullopt);
    bool openTabResolvesTo(const QString& target) const;
    void selectLastTabIf(const QString& removed);
    void collapseFolderAndDescendants(const QString& folder);
    bool expandAncestorsForPath(const QString& path);
    void applyEditorTab();
    void startFlushWithoutWaiting(const QString& path);

    bool markPathDirty(const QString& path);
    void unmarkPathDirty(const QString& path);
    QCoro::Task<void> runPendingDiskSave(QString path);
    QCoro::Task<void> runTimedDiskSave(QString path);
    // Writes `content` with `save`; on success marks the path written unless a
    // newer edit arrived meanwhile. Rethrows the save's failure.
    QCoro::Task<void> writeEditedContent(QString path, QString content, DiskSaveOperation save);
    QCoro::Task<void> closeFileFlush(QString path, QString content, DiskSaveOperation save);
    QCoro::Task<void> flushBounded();
    // Flushes (bounded) and stores the tabs; false when the session went away meanwhile.
    QCoro::Task<bool> flushAndPersistTabs();
    // Removes a tab; its unsaved text stays while a close still writes it.
    void dropTab(const QString& target, bool keepUnsavedText);
    void cancelSaveTimer(const QString& path);
    void suppressWatchFor(const QString& path, std::chrono::milliseconds window);
    void scheduleDiskRevisionNotify();
    void applyPendingDiskRevisionBump();
    void stopDiskWatch();
    void startDiskWatch(const QString& root);
    void watchDirectory(const QString& folder);
    void watchRootFile(const QString& name, const QString& root);
    void retireFailedWatchPath(const QString& path);
    void onDiskWatchEvent(const FileWatchEvent& event);
    void onDiskWatchOverflow();
    void noteWatchEventPath(const QString& absolutePath, const QString& root);
    void applyExternalDiskChange(const QString& path);
    void rememberDiskFingerprint();
    QCoro::Task<void> rememberDiskFingerprintAsync(QString root);
    QCoro::Task<QString> fingerprintDiskContentAsync(QString root);
    bool contentMatchesOnDisk(const QString& content, const QString& path) const;
    void notifyCloudSyncLocalPathChanged(const QString& path, bool assumePendingChanges = false);
    void notifyCloudSyncLocalPathCleared(const QString& path);
    void clearCloudPendingOptimisticAfterUndo(const QString& path);
    void syncAiCatalogAfterEditorSave(const QString& content, const QString& path);
    QString openProjectId() const;
    void clearForReset();

    void persistOpenEditorFiles();
    void ensureOpenFilesProjectId();
    void tryRestoreOpenEditorFiles();

    Dependencies m_deps;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    IdeSessionMode m_mode = IdeSessionMode::development;
    EditorTab m_editorTab = EditorTab::code;
    std::optional<QString> m_selectedFilePath;
    QStringList m_openFilePaths;
    QStringList m_publishedOpenFilePaths;
    QStringList m_expandedFolderPaths;
    QStringList m_publishedExpandedFolderPaths;
    QStringList m_dirtyPaths;
    QStringList m_publishedDirtyPaths;
    std::optional<QString> m_openFilesProjectId;
    std::optional<QString> m_pendingRestoreProjectId;
    bool m_restoringOpenFiles = false;
    std::unique_ptr<AppTimer> m_persistTimer;
    std::optional<QString> m_lastExportPath;
    IdeSessionPathMap<QString> m_editedContents;
    IdeSessionPathMap<std::shared_ptr<AppTimer>> m_diskSaveTimers;
    IdeSessionPathMap<DiskSaveOperation> m_pendingDiskSaves;
    IdeSessionPathMap<qint64> m_watchSuppressedUntil; // monotonic ms
    IdeSessionPathMap<QString> m_diskSaveErrors;
    QHash<QString, std::shared_ptr<SerialQueue>> m_writeQueues;
    bool m_explorerPanelCollapsed = false;
    bool m_aiPanelCollapsed = false;
    std::optional<double> m_preCollapseExplorerWidth;
    std::optional<double> m_preCollapseAiPanelWidth;
    bool m_diskSourceOfTruth = false;
    int m_diskRevision = 0;
    int m_contentWriteRevision = 0;
    int m_localWriteRevision = 0;
    std::optional<QString> m_diskFingerprint;
    std::unique_ptr<AppTimer> m_diskRevisionNotifyTimer;
    bool m_diskRevisionNotifyPending = false;
    bool m_diskRevisionBumpPending = false;
    int m_refreshGeneration = 0;
    std::optional<QString> m_watchedRoot;
    QStringList m_watchedPaths;
    // Owned; each is deleted later, as it may be the sender of the event being handled.
    std::vector<RecursiveFileWatcher*> m_watchSubscriptions;
    std::unique_ptr<AppTimer> m_watchBatchTimer;
    QStringList m_pendingWatchPaths;
    QStringList m_changedOnDiskPaths;
    IdeSessionPathMap<QString> m_aiDiffBaselines;
    IdeSessionPathMap<AiDiffReviewDisplay> m_aiDiffReviewDisplayPairs;
    QStringList m_openDiffReviewPaths;
    IdeSessionPathMap<QString> m_openFileContentSeeds;
    int m_editorContentEpoch = 0;
    IdeSessionPathMap<QString> m_syncedCleanContents;
    IdeSessionPathMap<QString> m_chatMermaidPreviewSources;
    int m_chatMermaidPreviewCounter = 0;
    std::optional<QString> m_pendingRevealPath;
    std::optional<int> m_pendingRevealLine;
    std::optional<int> m_pendingRevealColumn;
    std::optional<PendingDiagnosticPopup> m_pendingDiagnosticPopup;
};

// Opening a file from a view: selects an open tab that resolves to the path, or
// opens it, closing its change review first.
namespace IdeSessionEditorActions {
void openEditorFile(ProviderContainer& ref, const QString& path);
} // namespace IdeSessionEditorActions
