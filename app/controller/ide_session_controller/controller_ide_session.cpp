/*
 * Coordinates the editor session of a project: tabs, selection, unsaved edits, explorer folders,
 * change reviews and panels. Each part lives in a member object; the methods here turn a path into
 * the key those objects share, change them together, schedule the storing of the tab list and
 * notify the views. Methods that switch, close or rename files first collect what the editors
 * still hold, because the following steps decide by the recorded edits. Leaving a file starts its
 * write without waiting for the result.
 */
#include "controller/ide_session_controller/controller_ide_session.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/ide_session_ai_baselines.h"
#include "infra/crash/guarded_scope.h"
#include "services/ide/ide_editor_undo_stack_helper.h"
#include "services/ide/ide_editor_viewport_helper.h"
#include "services/project/ide_external_editor_path_helper.h"
#include "services/project/project_disk_sync_helper.h"

#include <algorithm>
#include <stdexcept>

// The argument is not looked at: every mode gives this one text.
QString toText(IdeSessionMode)
{
    return QStringLiteral("IdeSessionMode.development");
}

QString toText(EditorTab)
{
    return QStringLiteral("EditorTab.code");
}

QString toText(CodebaseIndexPhase phase)
{
    switch (phase) {
    case CodebaseIndexPhase::idle:
        return QStringLiteral("CodebaseIndexPhase.idle");
    case CodebaseIndexPhase::indexing:
        return QStringLiteral("CodebaseIndexPhase.indexing");
    case CodebaseIndexPhase::ready:
        return QStringLiteral("CodebaseIndexPhase.ready");
    case CodebaseIndexPhase::error:
        return QStringLiteral("CodebaseIndexPhase.error");
    }
    // Reached only by a value outside the named phases, such as one cast from a number; the result
    // is a null string.
    return {};
}

namespace {

// The neighbours a session is not given: they answer nothing and hear nothing.
class QuietProjectFiles final : public IdeProjectFiles {
public:
    QString openProjectId() override { return {}; }
    QString signedInUserId() override { return {}; }
    std::optional<QString> resolveProjectRelativePath(const QString&, const QStringList&, const QString&) override
    {
        // With no answer, resolveEditorRelativePath falls back to the normalized path itself.
        return std::nullopt;
    }
    QStringList cachedDiskPaths(int, const QString&) override { return {}; }
    void invalidateDiskReadCache(const QString&) override {}
    bool projectFileExists(const QString&, const QString&) override { return false; }
    bool externalFileExists(const QString&) override { return false; }
    std::optional<QString> readProjectFile(const QString&, const QString&) override { return std::nullopt; }
    FileFingerprint projectFileFingerprint(const QString&, const QString&) override { return {}; }
};

class QuietDebugPreview final : public IdeDebugPreview {
public:
    bool isDebugSessionActive() override { return false; }
    void stopDebugSession() override {}
    void resetPreviewPerformance() override {}
};

class QuietCloudSyncNotes final : public IdeCloudSyncNotes {
public:
    void noteLocalPathChanged(const QString&, const QString&, bool) override {}
    void clearLocalPathChanged(const QString&, const QString&, bool) override {}
};

class QuietSourceControlNotes final : public IdeSourceControlNotes {
public:
    bool isApplyingGitWrite() override { return false; }
    void noteLocalEdits() override {}
    void expectDirtyCatchUp() override {}
    void scheduleRefresh() override {}
    void noteRestoredClean(const QString&) override {}
};

class QuietAssistantNotes final : public IdeAssistantNotes {
public:
    void noteDiskEditDuringActiveTurn(const QString&) override {}
    void updateFileContent(const QString&, const QString&) override {}
};

// Without a writer nothing is written: each save fails, and its edit stays.
class QuietFileWriter final : public IdeFileWriter {
public:
    QCoro::Task<IdeFileWriteResult> write(QString, QString, TextSnapshot, std::optional<FileFingerprint>,
                                          IdeSaveMode) override
    {
        throw std::runtime_error("Nothing writes this session's files");
        // Never reached, but the co_return makes this function a coroutine: the exception is kept
        // in the task and thrown where the task is awaited, not at the call.
        co_return IdeFileWriteResult{};
    }
    QCoro::Task<IdeFileWriteResult> restore(QString, QString, TextSnapshot) override
    {
        throw std::runtime_error("Nothing writes this session's files");
        co_return IdeFileWriteResult{};
    }
    QCoro::Task<FileFingerprint> fingerprint(QString, QString) override { co_return FileFingerprint{}; }
};

} // namespace

// Fills only the gaps, so a neighbour that was given stays. Afterwards none of these six pointers
// is null, and the session relies on that when it dereferences them without a check.
ControllerIdeSession::Dependencies ControllerIdeSession::withQuietNeighbours(Dependencies d)
{
    if (!d.projectFiles)
        d.projectFiles = std::make_shared<QuietProjectFiles>();
    if (!d.debugPreview)
        d.debugPreview = std::make_shared<QuietDebugPreview>();
    if (!d.cloudSync)
        d.cloudSync = std::make_shared<QuietCloudSyncNotes>();
    if (!d.sourceControl)
        d.sourceControl = std::make_shared<QuietSourceControlNotes>();
    if (!d.assistant)
        d.assistant = std::make_shared<QuietAssistantNotes>();
    if (!d.writer)
        d.writer = std::make_shared<QuietFileWriter>();
    return d;
}

std::unique_ptr<ControllerIdeSession> ControllerIdeSession::forApplication(Dependencies dependencies)
{
    auto session = std::make_unique<ControllerIdeSession>(std::move(dependencies));
    // Made after the session because it needs a reference to it. A session built through the
    // constructor alone has no such object.
    session->m_aiBaselines = std::make_unique<IdeSessionAiBaselines>(*session);
    return session;
}

// Members are initialized in the order the class declares them, so m_deps has to stay declared
// before m_tabStore: the store is built from the projectFiles pointer, which is sure to be set
// only after withQuietNeighbours ran.
ControllerIdeSession::ControllerIdeSession(Dependencies dependencies)
    : m_deps(withQuietNeighbours(std::move(dependencies))),
      m_tabStore(*m_deps.projectFiles),
      m_watch(this, IdeDiskWatch::Listener{[this](const QStringList& paths) {
                                               for (const QString& path : paths)
                                                   applyExternalDiskChange(path);
                                           },
                                           [this](const QStringList& pending) { onDiskEventsLost(pending); }})
{
}

ControllerIdeSession::~ControllerIdeSession()
{
    // What dispose() did not get to: the tabs are stored, timers stop. Unsaved
    // edits can only be written by awaiting dispose() before destruction.
    m_aiBaselines.reset();
    persistOpenEditorFiles();
    stopDiskWatch();
    m_lifetime.end();
}

// Gives the key under which edits and reviews are looked up, so two spellings that normalize alike
// meet the same entry.
QString ControllerIdeSession::normalize(const QString& path) const
{
    return ProjectDiskSyncHelper::normalizePath(path);
}

// --- tabs, selection and paths -------------------------------------------------------

QString ControllerIdeSession::resolveEditorRelativePath(const QString& path) const
{
    // The answer is always a path, never none. An external path is returned before the project is
    // asked; without a root there is nothing to resolve against; otherwise the project files look
    // among the cached disk paths, and what they cannot place stays as normalized.
    const QString normalized = normalize(path);
    if (IdeExternalEditorPathHelper::isExternalEditorPath(normalized))
        return normalized;
    const QString root = m_folder.root() ? normalize(*m_folder.root()) : QString();
    if (root.isEmpty())
        return normalized;
    IdeProjectFiles& files = *m_deps.projectFiles;
    const QStringList known = files.cachedDiskPaths(m_folder.diskRevision(), root);
    return files.resolveProjectRelativePath(normalized, known, root).value_or(normalized);
}

bool ControllerIdeSession::openTabResolvesTo(const QString& target) const
{
    // Both sides are compared in resolved form, because a tab may still be listed under another
    // spelling of the same file.
    const QStringList& open = m_tabs.paths();
    return std::any_of(open.cbegin(), open.cend(),
                       [&](const QString& path) { return resolveEditorRelativePath(path) == target; });
}

void ControllerIdeSession::startFlushWithoutWaiting(const QString& path)
{
    // As flushPendingDiskSaveForPath, with a failure kept on the path
    // instead of reaching a waiter.
    const QString key = normalize(path);
    // This save takes the place of the waiting one; a timer left running would fire for the same
    // path again.
    m_edits.cancelTimer(key);
    auto flush = runTimedDiskSave(key);
    GuardedScope::start(std::move(flush));
}

void ControllerIdeSession::addEditorEditReporter(const void* editor, std::function<void()> report)
{
    // Registering an editor again replaces its report, so it is never called twice in a round. The
    // pointer serves only as an identity and is not dereferenced.
    removeEditorEditReporter(editor);
    m_editorEditReporters.append({editor, std::move(report)});
}

void ControllerIdeSession::removeEditorEditReporter(const void* editor)
{
    m_editorEditReporters.removeIf([editor](const auto& entry) { return entry.first == editor; });
}

void ControllerIdeSession::reportEditorEdits()
{
    // A copy: a report may end in an editor going away.
    const auto reporters = m_editorEditReporters;
    for (const auto& [editor, report] : reporters) {
        if (report)
            report();
    }
}

void ControllerIdeSession::noteEditorTyping(const QString& path)
{
    const QString key = normalize(path);
    // No save is timed for a file that changed on disk, since it would overwrite that change
    // unasked.
    if (m_edits.isChangedOnDisk(key))
        return;
    if (!m_edits.hasSave(key)) {
        // No save waits to take the text: the editor hands it over now.
        reportEditorEdits();
        return;
    }
    // A save is already waiting, so typing only starts its quiet time again; the text is not
    // collected at each keystroke.
    startSaveTimer(key);
}

void ControllerIdeSession::openFileInEditor(const QString& path)
{
    // Comes before the flush below, so the file being left is written with the text its editor
    // shows now.
    reportEditorEdits();
    const QString target = resolveEditorRelativePath(path);
    // Has to run before the comparisons below: a tab or selection kept under an older spelling
    // would otherwise count as a different file, causing a needless switch or a second tab.
    canonicalizeOpenFilePaths(target);
    const bool selectionChanges = m_tabs.selected() != target;
    // With tabs a and b and a selected, opening b gives a changed selection and nothing to add: a
    // is flushed and b selected. Opening c gives both, so c is appended as well.
    const bool needsAdding = !m_tabs.contains(target) && !openTabResolvesTo(target);
    if (selectionChanges || needsAdding) {
        if (selectionChanges && m_tabs.selected())
            startFlushWithoutWaiting(*m_tabs.selected());
        m_tabs.select(target);
        if (needsAdding) {
            m_tabs.append(target);
            schedulePersistOpenEditorFiles();
        }
        m_folders.expandAncestors(target);
        schedulePersistOpenEditorFiles();
        notifyListeners();
        return;
    }
    // Already open and selected: the editor still has to jump to a pending
    // reveal or show a pending popup.
    if (m_tabs.hasPendingJump())
        notifyListeners();
}

void ControllerIdeSession::selectOpenFile(const QString& path)
{
    reportEditorEdits();
    const QString target = resolveEditorRelativePath(path);
    // Selecting the selected file again does nothing, not even for a pending jump;
    // openFileInEditor is the one that handles that.
    if (m_tabs.selected() == target)
        return;
    // A file without a tab goes to openFileInEditor, which adds one. A file with a tab is only
    // selected, and the explorer's folders stay as they are.
    if (!m_tabs.contains(target) && !openTabResolvesTo(target)) {
        openFileInEditor(path);
        return;
    }
    if (m_tabs.selected())
        startFlushWithoutWaiting(*m_tabs.selected());
    m_tabs.select(target);
    schedulePersistOpenEditorFiles();
    notifyListeners();
}

void ControllerIdeSession::closeFile(const QString& path)
{
    reportEditorEdits();
    const QString target = resolveEditorRelativePath(path);
    // The performance tab has no file behind it, so it leaves before any of the saving steps.
    if (IdeSpecialTabs::isPerformanceTab(target)) {
        IdeDebugPreview& debug = *m_deps.debugPreview;
        if (debug.isDebugSessionActive()) {
            // The tab shows the running session; closing it only stops the session.
            debug.stopDebugSession();
            return;
        }
        debug.resetPreviewPerformance();
        closePreviewPerformanceTab();
        return;
    }
    // The closing decides below what is written; the timer must not start a save of its own in
    // between.
    m_edits.cancelTimer(target);
    if (m_edits.isChangedOnDisk(target)) {
        // Writing now would overwrite the change on disk unasked: the tab
        // goes, but the edit and its held save stay, so leaving and quitting
        // still ask about them.
        dropTab(target, true);
        return;
    }
    // Text and waiting save are fetched before dropTab, which may discard the text. Taking the
    // save also removes it from the waiting ones, so the write started here is the only one made
    // for it.
    const std::optional<TextSnapshot> content = m_edits.text(target);
    const std::optional<IdeSaveMode> save = m_edits.takeSave(target);
    // A write needs both the text and a waiting save. If either is absent nothing is started, and
    // dropTab then discards the recorded text and the dirty mark.
    const bool writing = content && save;
    if (writing) {
        // The unsaved text and the dirty mark stay until the write succeeded,
        // so a failed write can bring the tab back with its text.
        auto flush = closeFileFlush(target, *content, *save);
        GuardedScope::start(std::move(flush));
    }
    dropTab(target, writing);
}

// Starts no write for the file: its unsaved text and dirty mark go together with the tab.
void ControllerIdeSession::closeDeletedPath(const QString& path)
{
    dropTab(normalize(path), false);
}

// The common end of closing a tab. The flag tells whether somebody still needs the text: a write
// under way, or a conflict with the disk that has not been answered.
void ControllerIdeSession::dropTab(const QString& target, bool keepUnsavedText)
{
    m_tabs.remove(target);
    schedulePersistOpenEditorFiles();
    if (!keepUnsavedText) {
        m_edits.dropText(target);
        m_edits.unmarkDirty(target);
    }
    // What was remembered for this path goes with the tab, so a file opened again later does not
    // take up the old undo steps or scroll state.
    m_specialTabs.forgetDiagram(target);
    IdeEditorUndoStackHelper::discardPath(target);
    IdeEditorViewportHelper::discardPath(target);
    // Comes after the removal, so a replacement for a closed selected tab is picked from those
    // that remain.
    m_tabs.selectLastIf(target);
    notifyListeners();
}

void ControllerIdeSession::reorderOpenFileTabs(int from, int to)
{
    // A move the tab list refuses is neither stored nor notified.
    if (!m_tabs.reorder(from, to))
        return;
    schedulePersistOpenEditorFiles();
    notifyListeners();
}

// Brings the tabs and everything kept per path to the resolved spelling. It does not notify; that
// is left to the caller.
void ControllerIdeSession::canonicalizeOpenFilePaths(const std::optional<QString>& preferPath)
{
    if (m_tabs.isEmpty() && !preferPath)
        return;
    const auto resolve = [this](const QString& path) { return resolveEditorRelativePath(path); };
    // If the tab "main.dart" now resolves to "lib/main.dart", the new list holds the latter and
    // listChanged is true; if that tab is selected, selectionChanged is true too.
    const QStringList canonical = m_tabs.resolvedPaths(resolve, preferPath);
    const bool listChanged = canonical != m_tabs.paths();
    std::optional<QString> selected = m_tabs.selected();
    const bool selectionChanged = selected && resolve(*selected) != *selected;

    // Reviews, undo steps, viewports and edits move by the same function, so a file keeps them
    // when its tab changes spelling. This happens before the early return below, because entries
    // can need moving even when the tabs do not.
    m_reviews.rekey(resolve);
    IdeEditorUndoStackHelper::remapPaths(resolve);
    IdeEditorViewportHelper::remapPaths(resolve);
    m_edits.rekey(resolve, selectionChanged || listChanged);

    if (selectionChanged)
        m_tabs.select(resolve(*selected));
    if (!selectionChanged && !listChanged)
        return;
    m_tabs.replace(canonical);
    schedulePersistOpenEditorFiles();
}

void ControllerIdeSession::remapTrackedPathsWithPrefix(const QString& oldPrefix, const QString& newPrefix)
{
    // The editors still report under the old names, so their text has to be recorded before those
    // names are replaced.
    reportEditorEdits();
    const QString from = normalize(oldPrefix);
    const QString to = normalize(newPrefix);
    const auto remap = [&](const QString& path) {
        const QString normalized = normalize(path);
        if (normalized == from)
            return to;
        // The slash keeps siblings apart. Renaming "lib/a" to "lib/b" turns "lib/a/x.dart" into
        // "lib/b/x.dart", as mid() keeps the rest from its slash on, while "lib/ab.dart" is left
        // alone.
        if (normalized.startsWith(from + QLatin1Char('/')))
            return to + normalized.mid(from.size());
        return normalized;
    };
    m_tabs.remap(remap);
    schedulePersistOpenEditorFiles();
    // A save that waited under the old name runs under the new one, after the
    // usual quiet time.
    for (const QString& moved : m_edits.remap(remap))
        startSaveTimer(moved);
    // Folders, reviews, undo steps and viewports follow through the same function as the tabs; one
    // left out would keep its entries under a name that no longer exists.
    m_folders.remap(remap);
    m_reviews.remap(remap);
    IdeEditorUndoStackHelper::remapPaths(remap);
    IdeEditorViewportHelper::remapPaths(remap);
    notifyListeners();
}

std::optional<QString> ControllerIdeSession::diskSaveErrorForPath(const QString& path) const
{
    return m_edits.error(normalize(path));
}

// --- pending reveal and diagnostic popup ---------------------------------------

void ControllerIdeSession::openFileAtLine(const QString& path, int line, int column,
                                          const std::optional<PendingDiagnosticPopup>& diagnosticPopup)
{
    // The target is stored before the file is opened: openFileInEditor notifies for a file already
    // open and selected only if it finds a pending jump.
    m_tabs.setPendingReveal(resolveEditorRelativePath(path), line, column, diagnosticPopup);
    openFileInEditor(path);
}

std::optional<PendingReveal> ControllerIdeSession::consumePendingReveal(const QString& path)
{
    // The resolver goes along because the reveal was stored under the resolved path, while the
    // editor may ask with another spelling.
    return m_tabs.consumeReveal(path, [this](const QString& p) { return resolveEditorRelativePath(p); });
}

std::optional<PendingDiagnosticPopup> ControllerIdeSession::consumePendingDiagnosticPopup(const QString& path)
{
    return m_tabs.consumeDiagnosticPopup(path, [this](const QString& p) { return resolveEditorRelativePath(p); });
}

// --- content seeds ----------------------------------------------------------------

void ControllerIdeSession::seedOpenFileContent(const QString& content, const QString& path)
{
    if (!m_reviews.seed(normalize(path), content))
        return;
    // The epoch moves before the signal, so a view that reads it in response sees the new value. A
    // seed that changes nothing returns above and leaves it alone.
    m_folder.bumpEditorContentEpoch();
    notifyListeners();
}

std::optional<QString> ControllerIdeSession::openFileContentSeedForPath(const QString& path) const
{
    return m_reviews.seedFor(normalize(path));
}

void ControllerIdeSession::clearOpenFileContentSeed(const QString& path)
{
    if (!m_reviews.clearSeed(normalize(path)))
        return;
    m_folder.bumpEditorContentEpoch();
    notifyListeners();
}

// --- explorer folders ----------------------------------------------------------------

void ControllerIdeSession::toggleFolder(const QString& folder)
{
    m_folders.toggle(folder);
}

void ControllerIdeSession::setFolderExpanded(const QString& folder)
{
    m_folders.expand(folder);
    notifyListeners();
}

void ControllerIdeSession::expandAllFolders(const QStringList& folders)
{
    m_folders.expandOnly(folders);
    notifyListeners();
}

void ControllerIdeSession::collapseAllFolders()
{
    // Expanding only an empty list leaves no folder open.
    m_folders.expandOnly({});
    notifyListeners();
}

void ControllerIdeSession::revealPathInExplorer(const QString& path)
{
    // Views are told only when a folder was really unfolded; revealing a path already in sight is
    // silent.
    if (m_folders.expandAncestors(normalize(path)))
        notifyListeners();
}

// --- the assistant's change reviews ---------------------------------------------------

void ControllerIdeSession::setAiDiffBaseline(const QString& baseline, const QString& path)
{
    m_reviews.setBaseline(normalize(path), baseline);
    notifyListeners();
}

std::optional<QString> ControllerIdeSession::aiDiffBaselineForPath(const QString& path) const
{
    return m_reviews.baseline(normalize(path));
}

bool ControllerIdeSession::hasPendingAiDiffReview(const QString& path) const
{
    return m_reviews.hasBaseline(normalize(path));
}

void ControllerIdeSession::dismissAiDiff(const QString& path)
{
    // The result of the review store decides whether the views hear of it, here and in the other
    // methods that test it: a call that changed nothing causes no rebuild.
    if (m_reviews.dismiss(normalize(path)))
        notifyListeners();
}

void ControllerIdeSession::setAiDiffReviewDisplayPair(int lineCount, const QString& newText,
                                                      const QString& previousText, const QString& path)
{
    if (m_reviews.setDisplay(normalize(path), AiDiffReviewDisplay{lineCount, newText, previousText}))
        notifyListeners();
}

std::optional<AiDiffReviewDisplay> ControllerIdeSession::aiDiffReviewDisplayForPath(const QString& path) const
{
    return m_reviews.display(normalize(path));
}

void ControllerIdeSession::clearAiDiffReviewDisplayPair(const QString& path)
{
    if (m_reviews.clearDisplay(normalize(path)))
        notifyListeners();
}

void ControllerIdeSession::openDiffReview(const QString& path)
{
    const QString key = normalize(path);
    // Marked open first, so views answering the notification from openFileInEditor already find
    // the review.
    m_reviews.open(key);
    openFileInEditor(key);
    // Needed although openFileInEditor notifies too: that one is silent when the file is already
    // open and selected and no jump is pending, and the review would then not appear.
    notifyListeners();
}

bool ControllerIdeSession::isDiffReviewOpen(const QString& path) const
{
    return m_reviews.isOpen(normalize(path));
}

void ControllerIdeSession::clearDiffReview(const QString& path)
{
    if (m_reviews.close(normalize(path)))
        notifyListeners();
}

void ControllerIdeSession::clearAllDiffReviews()
{
    if (m_reviews.closeAll())
        notifyListeners();
}

// --- panels --------------------------------------------------------------------------

void ControllerIdeSession::toggleExplorerPanelCollapsed()
{
    m_panels.toggleExplorer();
    notifyListeners();
}

void ControllerIdeSession::toggleAiPanelCollapsed()
{
    m_panels.toggleAiPanel();
    notifyListeners();
}

void ControllerIdeSession::ensureAiPanelExpanded()
{
    if (m_panels.expandAiPanel())
        notifyListeners();
}

// --- special tabs ----------------------------------------------------------------------

void ControllerIdeSession::openPreviewPerformanceTab()
{
    reportEditorEdits();
    const QString tab = IdeSpecialTabs::performanceTabPath();
    const QStringList& open = m_tabs.paths();
    // Looks for the tab in normalized form and appends it only when absent, so repeated calls keep
    // a single performance tab.
    if (std::none_of(open.cbegin(), open.cend(), [&](const QString& path) { return normalize(path) == tab; })) {
        m_tabs.append(tab);
        schedulePersistOpenEditorFiles();
    }
    m_tabs.select(tab);
    // The tab is brought into view along with its surroundings: the explorer panel is unfolded and
    // the code view shown, even if the tab was open before.
    m_panels.expandExplorer();
    m_tabs.showCode();
    notifyListeners();
}

void ControllerIdeSession::closePreviewPerformanceTab()
{
    const QString tab = IdeSpecialTabs::performanceTabPath();
    m_tabs.removeIf([&](const QString& path) { return normalize(path) == tab; });
    schedulePersistOpenEditorFiles();
    // Checked after the removal, so the next selection comes from the remaining tabs. The
    // selection is passed in its own spelling, which may differ from the tab's path although both
    // normalize alike.
    if (const std::optional<QString> selected = m_tabs.selected(); selected && normalize(*selected) == tab)
        m_tabs.selectLastIf(*selected);
    notifyListeners();
}

void ControllerIdeSession::openChatMermaidPreview(const QString& source)
{
    const QString trimmed = source.trimmed();
    if (trimmed.isEmpty())
        return;
    // The trimmed source identifies a diagram: the same text with other blank lines around it
    // returns to its open tab instead of adding another.
    if (const auto open = m_specialTabs.diagramTabShowing(m_tabs.paths(), trimmed)) {
        openFileInEditor(*open);
        return;
    }
    // The source is registered first and yields the path of the new tab, so it can be looked up by
    // the time the tab is shown.
    openFileInEditor(m_specialTabs.addDiagram(trimmed));
}

std::optional<QString> ControllerIdeSession::chatMermaidPreviewSourceForPath(const QString& path) const
{
    return m_specialTabs.diagramSource(normalize(path));
}

// --- views' shortcut -------------------------------------------------------------------

void IdeSessionEditorActions::openEditorFile(ControllerIdeSession& session, const QString& path)
{
    const QString target = session.resolveEditorRelativePath(path);
    const QStringList open = session.openFilePaths();
    for (const QString& entry : open) {
        // Resolved forms are compared, but the entry is selected as the tab list spells it.
        if (session.resolveEditorRelativePath(entry) == target) {
            // The review is closed before the file is selected, so views notified by the selection
            // no longer find it open. This is the opposite of openDiffReview.
            session.clearDiffReview(target);
            session.selectOpenFile(entry);
            return;
        }
    }
    session.clearDiffReview(target);
    session.openFileInEditor(target);
}
