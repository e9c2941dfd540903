#pragma once
// The one state object of the project editor screen. It composes one part per
// duty, each owning its state and operations:
// - IdeOpenTabs: the open tabs, the selected one, where the editor jumps next;
// - IdeOpenTabsStore: the tabs of each project kept in the local store;
// - IdeExplorerFolders: the expanded explorer folders;
// - IdeUnsavedEdits: the unsaved text of each file and the state of its
//   debounced save, which the session runs through its writer
//   (IdeFileWriter: every save's file system calls off the UI thread);
// - IdeProjectFolder and IdeDiskWatch: the project folder on disk, its
//   revisions and fingerprint, and its watch;
// - IdeAiReviews: the assistant's change reviews and content seeds;
// - IdePanels and IdeSpecialTabs: the panel flags and the special tabs.
// The session runs what spans parts (opening a file, saving, taking in changes
// made outside, resetting) and tells its neighbours through the interfaces of
// ide_session_neighbours.h. Every view of the screen reads it and calls its
// operations; it notifies (changed()) when something a view shows has changed.
// It lives as long as the application and is reset, not recreated, when a
// project closes.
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

#include "controller/ide_session_controller/ide_ai_reviews.h"
#include "controller/ide_session_controller/ide_disk_watch.h"
#include "controller/ide_session_controller/ide_explorer_folders.h"
#include "controller/ide_session_controller/ide_open_tabs.h"
#include "controller/ide_session_controller/ide_open_tabs_store.h"
#include "controller/ide_session_controller/ide_panels.h"
#include "controller/ide_session_controller/ide_project_folder.h"
#include "controller/ide_session_controller/ide_session_neighbours.h"
#include "controller/ide_session_controller/ide_session_path_map.h"
#include "controller/ide_session_controller/ide_special_tabs.h"
#include "controller/ide_session_controller/ide_unsaved_edits.h"
#include "infra/async/lifetime_guard.h"
#include "model/ide/codebase_index_phase.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ProviderContainer;

// A file whose edit is not on disk, and why: the failed write's reason, the
// file changed on disk meanwhile, or its save has not run yet.
struct IdeUnsavedFile {
    QString path;
    QString reason;
    bool operator==(const IdeUnsavedFile&) const = default;
};

QString toText(IdeSessionMode mode);
QString toText(EditorTab tab);
QString toText(CodebaseIndexPhase phase);

class ControllerIdeSession : public QObject {
    Q_OBJECT
public:
    static constexpr const char* projectRootFolderKey = IdeExplorerFolders::rootKey;
    static constexpr int maxRevealPosition = IdeOpenTabs::maxRevealPosition;
    static constexpr std::chrono::milliseconds persistDebounce = IdeOpenTabsStore::persistDebounce;
    static constexpr std::chrono::milliseconds diskSaveDebounce{400};
    static constexpr std::chrono::milliseconds ownWriteSuppression{900};
    static constexpr std::chrono::milliseconds explicitSuppression{5000};
    static constexpr std::chrono::milliseconds watchBatchDelay = IdeDiskWatch::watchBatchDelay;
    static constexpr std::chrono::milliseconds diskRevisionNotifyDelay = IdeProjectFolder::diskRevisionNotifyDelay;
    // How long resetting or disposing waits for unsaved edits to be written.
    static constexpr std::chrono::milliseconds shutdownFlushLimit{2000};
    // What the tab of a dirty file shows when the file also changed on disk.
    static constexpr const char* changedOnDiskLabel = "Changed on disk";
    // Why a dirty file whose save neither failed nor waits for a choice is
    // not on disk.
    static constexpr const char* notSavedYetLabel = "Not saved yet";

    // What the session asks of the rest of the application, one interface per
    // neighbour. A part left empty answers nothing and hears nothing.
    struct Dependencies {
        std::shared_ptr<IdeProjectFiles> projectFiles;
        std::shared_ptr<IdeDebugPreview> debugPreview;
        std::shared_ptr<IdeCloudSyncNotes> cloudSync;
        std::shared_ptr<IdeSourceControlNotes> sourceControl;
        std::shared_ptr<IdeAssistantNotes> assistant;
        // Without one, no save writes: each fails and its edit stays.
        std::shared_ptr<IdeFileWriter> writer;
    };
    explicit ControllerIdeSession(Dependencies dependencies);
    // The application's session (its neighbours: app_wiring/ide_session_app_neighbours.h),
    // which the assistant's edit baselines read while it lives (ai_baseline_workbench.h).
    static std::unique_ptr<ControllerIdeSession> forApplication(Dependencies dependencies);
    ~ControllerIdeSession() override;

    // --- state ----------------------------------------------------------------
    IdeSessionMode mode() const { return m_tabs.mode(); }
    EditorTab editorTab() const { return m_tabs.editorTab(); }
    const std::optional<QString>& selectedFilePath() const { return m_tabs.selected(); }
    const QStringList& openFilePaths() const { return m_tabs.paths(); }
    const QStringList& expandedFolderPaths() const { return m_folders.expanded(); }
    const QStringList& dirtyPaths() const { return m_edits.dirtyPaths(); }
    const std::optional<QString>& lastExportPath() const { return m_folder.root(); }
    bool explorerPanelCollapsed() const { return m_panels.explorerCollapsed(); }
    bool aiPanelCollapsed() const { return m_panels.aiPanelCollapsed(); }
    std::optional<double> preCollapseExplorerWidth() const { return m_panels.preCollapseExplorerWidth(); }
    std::optional<double> preCollapseAiPanelWidth() const { return m_panels.preCollapseAiPanelWidth(); }
    bool diskSourceOfTruth() const { return m_folder.sourceOfTruth(); }
    int diskRevision() const { return m_folder.diskRevision(); }
    int contentWriteRevision() const { return m_folder.contentWriteRevision(); }
    int localWriteRevision() const { return m_folder.localWriteRevision(); }
    int editorContentEpoch() const { return m_folder.editorContentEpoch(); }
    const std::optional<QString>& pendingRevealPath() const { return m_tabs.pendingRevealPath(); }
    std::optional<int> pendingRevealLine() const { return m_tabs.pendingRevealLine(); }
    std::optional<int> pendingRevealColumn() const { return m_tabs.pendingRevealColumn(); }
    const std::optional<PendingDiagnosticPopup>& pendingDiagnosticPopup() const
    {
        return m_tabs.pendingDiagnosticPopup();
    }
    // Called with the normalised path after a path was marked written.
    std::function<void(const QString& path)> onPathWrittenToDisk;

    // --- tabs, selection and paths ---------------------------------------------
    void openFileInEditor(const QString& path);
    void selectOpenFile(const QString& path);
    // Writes the file's unsaved text first; when that write fails the tab comes
    // back, still dirty, with the error (diskSaveErrorForPath). A file changed
    // on disk under its edit is not written: its edit stays, held.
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
    IdeSessionPathMap<QString> aiDiffBaselinesSnapshot() const { return m_reviews.baselines(); }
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
    void storePreCollapseExplorerWidth(double width) { m_panels.storePreCollapseExplorerWidth(width); }
    void storePreCollapseAiPanelWidth(double width) { m_panels.storePreCollapseAiPanelWidth(width); }

    // --- special tabs ----------------------------------------------------------
    void openPreviewPerformanceTab();
    void closePreviewPerformanceTab();
    void openChatMermaidPreview(const QString& source);
    std::optional<QString> chatMermaidPreviewSourceForPath(const QString& path) const;

    // --- saves and dirty state --------------------------------------------------
    // Stores the text as the path's unsaved edit and (re)starts its save timer;
    // the save writes it into the project folder through the writer.
    void scheduleDiskSave(const QString& path, const TextSnapshot& content,
                          IdeSaveMode mode = IdeSaveMode::existingFile);
    void updateEditedFile(const TextSnapshot& content, const QString& path);
    // The editor's text is the file's clean text again: the edit and its
    // pending save go, and the writer brings the file back to that text
    // unless it holds it already. A failed write keeps the text as an
    // unsaved edit.
    void restoreCleanText(const QString& path, const TextSnapshot& text);
    // Runs every pending save now; the first failure ends the flush with its error.
    QCoro::Task<void> flushPendingDiskSaves();
    // Runs every pending save now, each whatever the others do, and never
    // throws: a failure stays on its path (diskSaveErrorForPath) with its edit.
    // Completes when all ran, or once `limit` passed (the saves go on).
    QCoro::Task<void> flushAllPendingDiskSaves(std::optional<std::chrono::milliseconds> limit = std::nullopt);
    // Every dirty file with the reason it is not on disk, in dirty order.
    QList<IdeUnsavedFile> unsavedFiles() const;
    // An editor that hands its typing over a moment late registers how to hand
    // it over at once; the session asks before the selection, a tab or a path
    // changes and before it flushes, so no edit arrives for a tab just left.
    void addEditorEditReporter(const void* editor, std::function<void()> report);
    void removeEditorEditReporter(const void* editor);
    void reportEditorEdits();
    // An editor typed into the path without handing the text over yet: its
    // save waits from now, and takes the text when it runs.
    void noteEditorTyping(const QString& path);
    QCoro::Task<void> flushPendingDiskSaveForPath(QString path);
    void clearPendingDiskSave(const QString& path, const std::optional<QString>& restoredContent = std::nullopt);
    bool hasPendingDiskSaves() const { return m_edits.hasPendingSaves(); }
    bool hasVisibleUnsavedEdits() const { return m_edits.hasVisibleDirtyPath(); }
    bool isPathDirty(const QString& path) const;
    // The unsaved text of the path, as the snapshot the editor handed over;
    // toString() assembles it once.
    std::optional<TextSnapshot> editedContentForPath(const QString& path) const;
    // Whether the file was there when the session last read or wrote it; none
    // when it has not looked since (or since the file changed outside).
    std::optional<bool> knownOnDisk(const QString& path) const;
    void markPathWrittenToDisk(const QString& path, const std::optional<TextSnapshot>& writtenContent = std::nullopt);
    // The editor is about to read the path's text from disk: what the file is
    // now is what an edit of that text begins from (kept only while the path
    // has no unsaved edit). Right before a save writes, it compares the file
    // with what it was at the last read or write; a file changed since is not
    // overwritten but marked changed on disk, for the user to choose.
    void noteDiskRead(const QString& path);

    // --- synced clean contents ----------------------------------------------------
    void ensureSyncedCleanContent(const QString& content, const QString& path);
    std::optional<QString> syncedCleanContentForPath(const QString& path) const;
    bool matchesSyncedCleanContent(const TextSnapshot& content, const QString& path) const;
    void clearCloudPendingIfMatchesClean(const TextSnapshot& content, const QString& path);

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
    void ensureWatchCoversRelativePath(const QString& path) { m_watch.coverRelativePath(path); }
    // The watch of the folder and the folder's state (its fingerprint, among others).
    const IdeDiskWatch& diskWatch() const { return m_watch; }
    const IdeProjectFolder& projectFolder() const { return m_folder; }

    // --- changes made outside the application ----------------------------------------
    QCoro::Task<void> refreshFromDisk(bool force = false);
    void reloadPathsFromDisk(const QStringList& paths);
    void discardUnsavedEditsAndRefreshFromDisk();
    // Dirty paths whose file also changed on disk: their save waits until the
    // user chose to overwrite the disk or to take the disk's text.
    const QStringList& changedOnDiskPaths() const { return m_edits.changedOnDiskPaths(); }
    bool isChangedOnDisk(const QString& path) const;
    // overwriteDisk: the unsaved edit is written over the disk's text; else the
    // edit (and its undo history) goes and the editor shows the disk's text.
    void resolveChangedOnDisk(const QString& path, bool overwriteDisk);
    // The path's text as it is on disk now; none without a folder or file.
    std::optional<QString> diskTextForPath(const QString& path) const;

    // --- persisted open tabs -------------------------------------------------------
    void schedulePersistOpenEditorFiles();
    void persistOpenEditorFilesNow() { persistOpenEditorFiles(); }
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
    // A write of the path's edit failed with a reason it had not failed with
    // before (the system's, as "No space left on device").
    void diskSaveFailed(const QString& path, const QString& reason);
    // A save wrote `content` to the path; sent before the session marks it
    // written (and notifies), so a listener's cache holds the text by then.
    void fileWritten(const QString& path, const TextSnapshot& content);

private:
    static Dependencies withQuietNeighbours(Dependencies dependencies);

    void notifyListeners() { Q_EMIT changed(); }
    QString normalize(const QString& path) const;
    void canonicalizeOpenFilePaths(const std::optional<QString>& preferPath = std::nullopt);
    bool openTabResolvesTo(const QString& target) const;
    void startFlushWithoutWaiting(const QString& path);

    bool markPathDirty(const QString& path);
    void startSaveTimer(const QString& key);
    void noteSaveFailure(const QString& path, const QString& reason);
    QCoro::Task<void> runPendingDiskSave(QString path);
    QCoro::Task<void> runTimedDiskSave(QString path);
    // Writes `content` through the writer; on success marks the path written
    // unless a newer edit arrived meanwhile. Rethrows the write's failure.
    QCoro::Task<void> writeEditedContent(QString path, TextSnapshot content, IdeSaveMode mode);
    // Writes unless the file changed on disk since the editor last read or
    // wrote it (the writer compares, on its worker); then it is marked changed
    // on disk instead. The fingerprint the write left when written.
    QCoro::Task<std::optional<FileFingerprint>> writeUnlessChangedOnDisk(QString path, TextSnapshot content,
                                                                         IdeSaveMode mode);
    // What the file is on disk now, as the state a save compares with.
    void rememberDiskState(const QString& path);
    FileFingerprint diskFingerprintNow(const QString& path) const;
    // The same, read by the writer through the path's write queue, so a save
    // queued after it compares with it; `onlyIfUnknown` keeps a fingerprint
    // that arrived meanwhile.
    void rememberDiskStateOffThread(const QString& path, bool onlyIfUnknown);
    QString writeRoot() const;
    void markWritten(const QString& key, const TextSnapshot& content, const FileFingerprint& fingerprint);
    void finishWrittenToDisk(const QString& key, const std::optional<TextSnapshot>& writtenContent);
    QCoro::Task<void> closeFileFlush(QString path, TextSnapshot content, IdeSaveMode mode);
    // `editOfAFile`: the edit it replaces was of a file the session found there.
    QCoro::Task<void> restoreCleanOnDisk(QString path, TextSnapshot text, bool hadEdit, bool editOfAFile);
    QCoro::Task<void> flushBounded();
    // Flushes (bounded) and stores the tabs; false when the session went away meanwhile.
    QCoro::Task<bool> flushAndPersistTabs();
    // Removes a tab; its unsaved text stays while a close still writes it.
    void dropTab(const QString& target, bool keepUnsavedText);
    void scheduleDiskRevisionNotify();
    void applyPendingDiskRevisionBump();
    void stopDiskWatch();
    void applyExternalDiskChange(const QString& path);
    void onDiskEventsLost(const QStringList& pending);
    bool contentMatchesOnDisk(const QString& content, const QString& path) const;
    void notifyCloudSyncLocalPathChanged(const QString& path, bool assumePendingChanges = false);
    void notifyCloudSyncLocalPathCleared(const QString& path);
    void clearCloudPendingOptimisticAfterUndo(const QString& path);
    void syncAiCatalogAfterEditorSave(const TextSnapshot& content, const QString& path);
    QString openProjectId() const;
    void clearForReset();

    void persistOpenEditorFiles();
    void tryRestoreOpenEditorFiles();

    Dependencies m_deps;
    LifetimeGuard m_lifetime;
    // The application's session tells the assistant's edit baselines what it holds.
    std::unique_ptr<class IdeSessionAiBaselines> m_aiBaselines;
    QList<std::pair<const void*, std::function<void()>>> m_editorEditReporters;

    IdeOpenTabs m_tabs;
    IdeOpenTabsStore m_tabStore;
    IdeExplorerFolders m_folders;
    IdeUnsavedEdits m_edits;
    IdeProjectFolder m_folder;
    IdeDiskWatch m_watch;
    IdeAiReviews m_reviews;
    IdePanels m_panels;
    IdeSpecialTabs m_specialTabs;
};

// Opening a file from a view: selects an open tab that resolves to the path, or
// opens it, closing its change review first.
namespace IdeSessionEditorActions {
void openEditorFile(ControllerIdeSession& session, const QString& path);
} // namespace IdeSessionEditorActions
