// The session's saves: debounced writes of the unsaved text and the dirty
// state they imply, what cloud sync, source control and the assistant hear of
// them, own-write suppression and the disk revision whose change makes every
// view re-read. The state lives in IdeUnsavedEdits and IdeProjectFolder; the
// runs that span parts are here.

#include "controller/ide_session_controller/controller_ide_session.h"

#include "infra/async/event_loop_yield.h"
#include "infra/async/serial_queue.h"
#include "infra/async/shared_future.h"
#include "infra/error/error_text.h"
#include "infra/crash/guarded_scope.h"
#include "infra/crash/stack_trace_text.h"
#include "services/project/ide_external_editor_path_helper.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_workspace_helper.h"

#include <QDebug>

#include <exception>
#include <stdexcept>

namespace {

// Runs a hook of a neighbour whose failures must not reach the session.
template <class Call>
void ignoringErrors(const Call& call)
{
    try {
        call();
    } catch (...) {
    }
}

} // namespace

QString ControllerIdeSession::openProjectId() const
{
    return m_deps.projectFiles->openProjectId().trimmed();
}

// --- dirty state ---------------------------------------------------------------------

bool ControllerIdeSession::markPathDirty(const QString& path)
{
    const bool added = m_edits.markDirty(path);
    // An edit whose read the session did not see begins from the file as it
    // is now: the writer reads it ahead of the edit's first save. Until the
    // file is found there, the edit may be one of no file.
    const std::optional<FileFingerprint> known = m_edits.diskFingerprint(path);
    if (added && (!known || !known->exists))
        m_edits.markUnconfirmed(path);
    if (added && !known)
        rememberDiskStateOffThread(path, true);
    if (ProjectDiskSyncHelper::shouldIncludeInCloudSync(path)) {
        ignoringErrors([&] {
            IdeSourceControlNotes& git = *m_deps.sourceControl;
            if (!git.isApplyingGitWrite())
                git.noteLocalEdits();
        });
    }
    return added;
}

bool ControllerIdeSession::isPathDirty(const QString& path) const
{
    return m_edits.isDirty(normalize(path));
}

std::optional<TextSnapshot> ControllerIdeSession::editedContentForPath(const QString& path) const
{
    return m_edits.editedText(normalize(path));
}

std::optional<bool> ControllerIdeSession::knownOnDisk(const QString& path) const
{
    const std::optional<FileFingerprint> fingerprint = m_edits.diskFingerprint(normalize(path));
    if (!fingerprint)
        return std::nullopt;
    return fingerprint->exists;
}

// --- saves ---------------------------------------------------------------------------

void ControllerIdeSession::updateEditedFile(const TextSnapshot& content, const QString& path)
{
    const QString key = normalize(path);
    m_edits.setText(key, content);
    if (markPathDirty(key))
        notifyListeners();
}

void ControllerIdeSession::scheduleDiskSave(const QString& path, const TextSnapshot& content, IdeSaveMode mode)
{
    const QString key = normalize(path);
    m_edits.setText(key, content);
    const bool becameDirty = markPathDirty(key);
    m_edits.storeSave(key, mode);
    startSaveTimer(key);
    if (becameDirty)
        notifyListeners();
}

void ControllerIdeSession::restoreCleanText(const QString& path, const TextSnapshot& text)
{
    const QString key = normalize(path);
    const bool hadEdit = m_edits.isDirty(key) || m_edits.editedText(key).has_value();
    // An edit of no file (see markPathDirty) leaves nothing to bring back.
    const bool editOfAFile = hadEdit && !m_edits.isUnconfirmed(key);
    // The edit goes at once: no save of it runs any more.
    if (hadEdit)
        clearPendingDiskSave(key, text.toString());
    auto restore = restoreCleanOnDisk(key, text, hadEdit, editOfAFile);
    GuardedScope::start(std::move(restore));
}

QCoro::Task<void> ControllerIdeSession::restoreCleanOnDisk(QString path, TextSnapshot text, bool hadEdit,
                                                           bool editOfAFile)
{
    // After the path's writes under way: the file they leave is the one the
    // writer compares with the clean text.
    std::shared_ptr<SerialQueue> queue = m_edits.writeQueue(path);
    const LifetimeGuard::Token alive = m_lifetime.token();
    const QString root = writeRoot();
    auto restore = queue->run<IdeFileWriteResult>([this, alive, root, path, text]() -> QCoro::Task<IdeFileWriteResult> {
        if (!alive)
            return []() -> QCoro::Task<IdeFileWriteResult> { co_return IdeFileWriteResult{}; }();
        // A write's own events may reach the watch before its end reaches
        // the session.
        m_watch.suppress(path, ownWriteSuppression);
        return m_deps.writer->restore(root, path, text);
    });
    std::exception_ptr failure;
    IdeFileWriteResult result;
    try {
        result = co_await restore;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    m_edits.releaseWriteQueue(path, queue);
    if (!failure && result.missing) {
        // No file to bring back: typing into a tab whose file is not there
        // changes nothing, and an edit of a file that went meanwhile stays
        // unsaved with the reason, as a failed save's does.
        if (!editOfAFile)
            co_return;
        failure = std::make_exception_ptr(std::runtime_error(IdeFileWriteRule::missingFileReason().toStdString()));
    }
    // The user typed on meanwhile: that edit is the newer text, and its own
    // save follows.
    const bool typedOn = m_edits.hasText(path);
    if (failure) {
        const QString reason = ErrorText::of(failure);
        qWarning().noquote() << QStringLiteral("ControllerIdeSession: restoring ") + path + QStringLiteral(" failed: ")
                                    + reason;
        // Not on disk: the text stays as an unsaved edit, as a failed save's
        // does, with its reason shown and its save waiting for the next flush.
        if (!typedOn) {
            updateEditedFile(text, path);
            if (!m_edits.hasSave(path))
                m_edits.storeSave(path, IdeSaveMode::existingFile);
        }
        noteSaveFailure(path, reason);
        notifyListeners();
        co_return;
    }
    if (!result.written) {
        // The file holds the clean text already: source control hears that
        // the edit went.
        if (hadEdit)
            ignoringErrors([&] { m_deps.sourceControl->noteRestoredClean(path); });
        co_return;
    }
    Q_EMIT fileWritten(path, text);
    if (!alive)
        co_return;
    if (typedOn) {
        m_edits.setDiskFingerprint(path, result.fingerprint);
        m_watch.suppress(path, ownWriteSuppression);
        notifyLocalContentWrite(path);
        notifyCloudSyncLocalPathChanged(path);
        co_return;
    }
    if (!hadEdit)
        clearPendingDiskSave(path, text.toString());
    markWritten(path, text, result.fingerprint);
}

void ControllerIdeSession::startSaveTimer(const QString& key)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    m_edits.startTimer(key, diskSaveDebounce, [this, alive, key] {
        if (!alive)
            return;
        // Typing an editor has not handed over yet belongs in this save.
        // Handing it over restarts the timer, which this save makes moot.
        reportEditorEdits();
        if (!alive)
            return;
        m_edits.cancelTimer(key);
        auto run = runTimedDiskSave(key);
        GuardedScope::start(std::move(run));
    });
}

QCoro::Task<void> ControllerIdeSession::writeEditedContent(QString path, TextSnapshot content, IdeSaveMode mode)
{
    // Writes of one path run one after another, so an older text can never
    // land after a newer one.
    std::shared_ptr<SerialQueue> queue = m_edits.writeQueue(path);
    const LifetimeGuard::Token alive = m_lifetime.token();
    using Written = std::optional<FileFingerprint>;
    auto write = queue->run<Written>([this, alive, mode, path, content]() -> QCoro::Task<Written> {
        if (!alive)
            return []() -> QCoro::Task<Written> { co_return std::nullopt; }();
        return writeUnlessChangedOnDisk(path, content, mode);
    });
    std::exception_ptr failure;
    Written written;
    try {
        written = co_await write;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    m_edits.releaseWriteQueue(path, queue);
    if (!failure && !written)
        co_return; // changed on disk meanwhile: the edit waits for the user's choice
    if (failure) {
        // The text stays unsaved and its save waits for the next flush; the
        // tab shows why, and the user hears of it once per new reason.
        noteSaveFailure(path, ErrorText::of(failure));
        if (m_edits.hasText(path) && !m_edits.hasSave(path))
            m_edits.storeSave(path, mode);
        notifyListeners();
        std::rethrow_exception(failure);
    }
    m_edits.clearError(path);
    Q_EMIT fileWritten(path, content);
    if (!alive)
        co_return;
    if (m_edits.text(path) == content) {
        markWritten(path, content, *written);
        co_return;
    }
    // The user typed on while the write ran: the newer text stays dirty and
    // has its own timer.
    m_edits.setDiskFingerprint(path, *written);
    m_watch.suppress(path, ownWriteSuppression);
    notifyLocalContentWrite(path);
    notifyCloudSyncLocalPathChanged(path);
}

QCoro::Task<std::optional<FileFingerprint>> ControllerIdeSession::writeUnlessChangedOnDisk(QString path,
                                                                                          TextSnapshot content,
                                                                                          IdeSaveMode mode)
{
    const bool external = IdeExternalEditorPathHelper::isExternalEditorPath(path);
    const std::optional<FileFingerprint> seen = external ? std::nullopt : m_edits.diskFingerprint(path);
    const LifetimeGuard::Token alive = m_lifetime.token();
    // The write's own events may reach the watch before the write's end
    // reaches the session.
    m_watch.suppress(path, ownWriteSuppression);
    auto write = m_deps.writer->write(writeRoot(), path, content, seen, mode);
    const IdeFileWriteResult result = co_await write;
    if (!alive)
        co_return std::nullopt;
    if (result.written)
        co_return external ? FileFingerprint{} : result.fingerprint;
    if (result.missing) {
        // The file is not there. An edit begun with no record of it is one
        // of no file (typing into a tab whose file is missing) and goes; an
        // edit of a file that went meanwhile stays unsaved with the reason.
        if (m_edits.isUnconfirmed(path)) {
            clearPendingDiskSave(path);
            co_return std::nullopt;
        }
        throw std::runtime_error(IdeFileWriteRule::missingFileReason().toStdString());
    }
    // Changed since the editor read or wrote it (the watch may not have said
    // so yet): the edit does not overwrite it, and its save waits for the
    // user's choice (resolveChangedOnDisk).
    m_edits.markChangedOnDisk(path);
    if (!m_edits.hasSave(path))
        m_edits.storeSave(path, mode);
    notifyListeners();
    co_return std::nullopt;
}

QString ControllerIdeSession::writeRoot() const
{
    return m_folder.root().value_or(QString());
}

void ControllerIdeSession::rememberDiskStateOffThread(const QString& path, bool onlyIfUnknown)
{
    if (writeRoot().isEmpty() || IdeExternalEditorPathHelper::isExternalEditorPath(path)) {
        if (!onlyIfUnknown || !m_edits.diskFingerprint(path))
            m_edits.setDiskFingerprint(path, {});
        return;
    }
    // Through the path's write queue: a save queued after it compares with
    // what it read.
    std::shared_ptr<SerialQueue> queue = m_edits.writeQueue(path);
    const LifetimeGuard::Token alive = m_lifetime.token();
    const QString root = writeRoot();
    auto read = queue->run<void>([this, alive, root, path, onlyIfUnknown]() -> QCoro::Task<void> {
        if (!alive)
            return []() -> QCoro::Task<void> { co_return; }();
        return [](ControllerIdeSession* self, LifetimeGuard::Token alive, QString root, QString path,
                  bool onlyIfUnknown) -> QCoro::Task<void> {
            auto fingerprint = self->m_deps.writer->fingerprint(root, path);
            const FileFingerprint now = co_await fingerprint;
            if (!alive)
                co_return;
            if (now.exists)
                self->m_edits.confirm(path);
            if (!onlyIfUnknown || !self->m_edits.diskFingerprint(path))
                self->m_edits.setDiskFingerprint(path, now);
        }(this, alive, root, path, onlyIfUnknown);
    });
    auto released = [](ControllerIdeSession* self, LifetimeGuard::Token alive, QString path,
                       std::shared_ptr<SerialQueue> queue, QCoro::Task<void> read) -> QCoro::Task<void> {
        co_await read;
        if (alive)
            self->m_edits.releaseWriteQueue(path, queue);
    }(this, alive, path, queue, std::move(read));
    GuardedScope::start(std::move(released));
}

FileFingerprint ControllerIdeSession::diskFingerprintNow(const QString& path) const
{
    const std::optional<QString>& root = m_folder.root();
    if (!root || root->isEmpty() || IdeExternalEditorPathHelper::isExternalEditorPath(path))
        return {};
    return m_deps.projectFiles->projectFileFingerprint(*root, path);
}

void ControllerIdeSession::rememberDiskState(const QString& path)
{
    m_edits.setDiskFingerprint(path, diskFingerprintNow(path));
}

void ControllerIdeSession::noteDiskRead(const QString& path)
{
    const QString key = normalize(path);
    if (!m_edits.isDirty(key))
        rememberDiskState(key);
}

QCoro::Task<void> ControllerIdeSession::runTimedDiskSave(QString path)
{
    try {
        auto run = runPendingDiskSave(path);
        co_await run;
    } catch (const std::exception& error) {
        // A routine failure (full disk, read-only folder): the path stays
        // dirty with its error, not a crash report.
        qWarning().noquote() << QStringLiteral("ControllerIdeSession: saving ") + path + QStringLiteral(" failed: ")
                                    + ErrorText::of(error);
    }
}

QCoro::Task<void> ControllerIdeSession::runPendingDiskSave(QString path)
{
    if (m_edits.isChangedOnDisk(path)) {
        // The file changed on disk under an unsaved edit: nothing overwrites
        // it until the user chose (resolveChangedOnDisk).
        m_edits.forgetTimer(path);
        co_return;
    }
    const std::optional<TextSnapshot> content = m_edits.text(path);
    const std::optional<IdeSaveMode> save = m_edits.takeSave(path);
    m_edits.forgetTimer(path);
    // A closed, deleted, reloaded or discarded file has no text to write.
    if (!content || !save)
        co_return;
    auto write = writeEditedContent(path, *content, *save);
    co_await write;
}

QCoro::Task<void> ControllerIdeSession::closeFileFlush(QString path, TextSnapshot content, IdeSaveMode save)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    std::exception_ptr failure;
    try {
        auto write = writeEditedContent(path, content, save);
        co_await write;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !alive)
        co_return;
    const QString error = ErrorText::of(failure);
    qWarning().noquote() << QStringLiteral("ControllerIdeSession.closeFile flush: ") + error + QLatin1Char('\n')
                                + StackTraceText::current();
    // The text was not written: the tab comes back dirty with the error, and
    // the save waits for the next flush.
    noteSaveFailure(path, error);
    if (!m_edits.hasText(path))
        co_return;
    markPathDirty(path);
    if (!m_edits.hasSave(path))
        m_edits.storeSave(path, save);
    openFileInEditor(path);
    notifyListeners();
}

QCoro::Task<void> ControllerIdeSession::flushPendingDiskSaves()
{
    reportEditorEdits();
    const QStringList paths = m_edits.pendingSavePaths();
    const LifetimeGuard::Token alive = m_lifetime.token();
    for (const QString& path : paths) {
        if (!alive)
            co_return;
        m_edits.cancelTimer(path);
        auto run = runPendingDiskSave(path);
        co_await run;
    }
    if (alive)
        flushPendingDiskRevisionNotify();
}

QCoro::Task<void> ControllerIdeSession::flushPendingDiskSaveForPath(QString path)
{
    const QString key = normalize(path);
    m_edits.cancelTimer(key);
    auto run = runPendingDiskSave(key);
    co_await run;
}

QCoro::Task<void> ControllerIdeSession::flushAllPendingDiskSaves(std::optional<std::chrono::milliseconds> limit)
{
    reportEditorEdits();
    if (!hasPendingDiskSaves())
        co_return;
    SharedFuture<bool> done;
    const LifetimeGuard::Token alive = m_lifetime.token();
    // Every pending save gets its chance: one failing path does not keep the
    // others from being written.
    auto flushAll = [](ControllerIdeSession* self, LifetimeGuard::Token alive,
                       SharedFuture<bool> done) -> QCoro::Task<void> {
        const QStringList paths = self->m_edits.pendingSavePaths();
        for (const QString& path : paths) {
            if (!alive)
                break;
            self->m_edits.cancelTimer(path);
            try {
                auto run = self->runPendingDiskSave(path);
                co_await run;
            } catch (...) {
                qWarning().noquote() << QStringLiteral("ControllerIdeSession.flushPendingDiskSaves: ") + path + ": "
                                            + ErrorText::of(std::current_exception());
            }
        }
        if (alive)
            self->flushPendingDiskRevisionNotify();
        done.settle(true);
    };
    auto flush = flushAll(this, alive, done);
    GuardedScope::start(std::move(flush));
    auto wait = done.wait(limit);
    const std::optional<bool> finished = co_await wait;
    if (!finished && limit && alive)
        qWarning().noquote() << "ControllerIdeSession: unsaved edits still being written after" << limit->count()
                             << "ms; going on without them";
}

QCoro::Task<void> ControllerIdeSession::flushBounded()
{
    auto flush = flushAllPendingDiskSaves(shutdownFlushLimit);
    co_await flush;
}

void ControllerIdeSession::noteSaveFailure(const QString& path, const QString& reason)
{
    const bool news = m_edits.error(path) != reason;
    m_edits.setError(path, reason);
    if (news)
        Q_EMIT diskSaveFailed(path, reason);
}

QList<IdeUnsavedFile> ControllerIdeSession::unsavedFiles() const
{
    QList<IdeUnsavedFile> files;
    for (const QString& path : m_edits.dirtyPaths()) {
        if (m_edits.isChangedOnDisk(path))
            files.append({path, QString::fromLatin1(changedOnDiskLabel)});
        else if (const std::optional<QString> error = m_edits.error(path))
            files.append({path, *error});
        else
            files.append({path, QString::fromLatin1(notSavedYetLabel)});
    }
    return files;
}

void ControllerIdeSession::markWritten(const QString& key, const TextSnapshot& content,
                                       const FileFingerprint& fingerprint)
{
    m_edits.setDiskFingerprint(key, fingerprint);
    finishWrittenToDisk(key, content);
}

void ControllerIdeSession::markPathWrittenToDisk(const QString& path, const std::optional<TextSnapshot>& writtenContent)
{
    const QString key = normalize(path);
    // A write made elsewhere: the writer reads what it left (a save's own
    // write brings its fingerprint along, markWritten).
    rememberDiskStateOffThread(key, false);
    finishWrittenToDisk(key, writtenContent);
}

void ControllerIdeSession::finishWrittenToDisk(const QString& key, const std::optional<TextSnapshot>& writtenContent)
{
    m_watch.suppress(key, ownWriteSuppression);
    m_edits.unmarkDirty(key);
    m_edits.dropText(key);
    m_edits.clearError(key);
    notifyLocalContentWrite(key);
    if (writtenContent)
        syncAiCatalogAfterEditorSave(*writtenContent, key);
    if (writtenContent && matchesSyncedCleanContent(*writtenContent, key)) {
        clearCloudPendingIfMatchesClean(*writtenContent, key);
        ignoringErrors([&] { m_deps.sourceControl->noteRestoredClean(key); });
    } else {
        notifyCloudSyncLocalPathChanged(key, true);
    }
    notifyListeners();
    if (onPathWrittenToDisk)
        onPathWrittenToDisk(key);
}

void ControllerIdeSession::clearPendingDiskSave(const QString& path, const std::optional<QString>& restoredContent)
{
    const QString key = normalize(path);
    m_edits.cancelTimer(key);
    m_edits.dropSave(key);
    const bool wasDirty = m_edits.isDirty(key);
    m_edits.unmarkDirty(key);
    const bool hadContent = m_edits.dropText(key);
    const std::optional<QString> clean = m_edits.cleanText(key);
    if (!restoredContent)
        notifyCloudSyncLocalPathCleared(key);
    else if (clean && *clean == *restoredContent)
        clearCloudPendingIfMatchesClean(*restoredContent, key);
    else if (!clean && contentMatchesOnDisk(*restoredContent, key))
        clearCloudPendingOptimisticAfterUndo(key);
    else if (!clean)
        notifyCloudSyncLocalPathCleared(key);
    if (wasDirty || hadContent)
        notifyListeners();
}

// --- synced clean contents -----------------------------------------------------------------

void ControllerIdeSession::ensureSyncedCleanContent(const QString& content, const QString& path)
{
    m_edits.rememberCleanText(normalize(path), content);
}

std::optional<QString> ControllerIdeSession::syncedCleanContentForPath(const QString& path) const
{
    return m_edits.cleanText(normalize(path));
}

bool ControllerIdeSession::matchesSyncedCleanContent(const TextSnapshot& content, const QString& path) const
{
    return m_edits.matchesCleanText(normalize(path), content);
}

bool ControllerIdeSession::contentMatchesOnDisk(const QString& content, const QString& path) const
{
    const std::optional<QString>& root = m_folder.root();
    if (!root || root->isEmpty())
        return false;
    const auto onDisk = m_deps.projectFiles->readProjectFile(*root, normalize(path));
    return onDisk && *onDisk == content;
}

// --- cloud and assistant notifications --------------------------------------------------------

void ControllerIdeSession::notifyCloudSyncLocalPathChanged(const QString& path, bool assumePendingChanges)
{
    const QString projectId = openProjectId();
    if (projectId.isEmpty())
        return;
    m_deps.cloudSync->noteLocalPathChanged(path, projectId, assumePendingChanges);
    ignoringErrors([&] {
        IdeSourceControlNotes& git = *m_deps.sourceControl;
        if (git.isApplyingGitWrite())
            return;
        git.expectDirtyCatchUp();
        git.scheduleRefresh();
    });
}

void ControllerIdeSession::notifyCloudSyncLocalPathCleared(const QString& path)
{
    const QString projectId = openProjectId();
    if (projectId.isEmpty())
        return;
    m_deps.cloudSync->clearLocalPathChanged(path, projectId, false);
    ignoringErrors([&] { m_deps.sourceControl->scheduleRefresh(); });
}

void ControllerIdeSession::clearCloudPendingOptimisticAfterUndo(const QString& path)
{
    const QString projectId = openProjectId();
    if (!projectId.isEmpty())
        m_deps.cloudSync->clearLocalPathChanged(path, projectId, true);
}

void ControllerIdeSession::clearCloudPendingIfMatchesClean(const TextSnapshot& content, const QString& path)
{
    if (!matchesSyncedCleanContent(content, path))
        return;
    const QString projectId = openProjectId();
    if (!projectId.isEmpty())
        m_deps.cloudSync->clearLocalPathChanged(normalize(path), projectId, true);
}

void ControllerIdeSession::syncAiCatalogAfterEditorSave(const TextSnapshot& content, const QString& path)
{
    if (!ProjectWorkspaceHelper::shouldTrackInAiSession(path))
        return;
    ignoringErrors([&] { m_deps.assistant->updateFileContent(content.toString(), path); });
}

// --- local writes and the disk revision ------------------------------------------------------

void ControllerIdeSession::notifyLocalContentWrite(const QString& path)
{
    const QString key = normalize(path);
    m_watch.suppress(key, ownWriteSuppression);
    m_watch.coverRelativePath(key);
    m_folder.noteContentWrite();
}

void ControllerIdeSession::notifyLocalDiskWrite(const std::optional<QString>& relativePath)
{
    if (relativePath) {
        const QString key = normalize(*relativePath);
        m_watch.suppress(key, ownWriteSuppression);
        m_watch.coverRelativePath(key);
    }
    m_folder.noteDiskWrite();
    scheduleDiskRevisionNotify();
}

void ControllerIdeSession::suppressDiskWatchForPath(const QString& path)
{
    const QString key = normalize(path);
    m_watch.suppress(key, explicitSuppression);
    m_watch.dropPending(key);
}

void ControllerIdeSession::scheduleDiskRevisionNotify()
{
    m_folder.scheduleAnnouncement([this] {
        applyPendingDiskRevisionBump();
        notifyListeners();
    });
}

void ControllerIdeSession::applyPendingDiskRevisionBump()
{
    if (!m_folder.applyPendingBump())
        return;
    const std::optional<QString> root = m_watch.root() ? m_watch.root() : m_folder.root();
    if (root)
        m_deps.projectFiles->invalidateDiskReadCache(*root);
    m_folder.rememberFingerprint();
    canonicalizeOpenFilePaths();
}

void ControllerIdeSession::flushPendingDiskRevisionNotify()
{
    if (!m_folder.stopAnnouncement())
        return;
    applyPendingDiskRevisionBump();
    notifyListeners();
}

void ControllerIdeSession::notifyProjectTreeChanged(const QStringList& paths)
{
    QStringList normalized;
    for (const QString& path : paths) {
        const QString key = normalize(path);
        if (!key.isEmpty())
            normalized.append(key);
    }
    if (normalized.isEmpty())
        notifyLocalDiskWrite();
    for (const QString& path : std::as_const(normalized))
        notifyLocalDiskWrite(path);
    flushPendingDiskRevisionNotify();
}

// --- disk root ------------------------------------------------------------------------------

void ControllerIdeSession::setLastExportPath(const QString& path, bool watchDisk)
{
    const QString normalized = normalize(path);
    const QString root = ProjectDiskSyncHelper::resolveSupportedProjectRoot(normalized).value_or(normalized);
    m_folder.setRoot(root);
    if (watchDisk && ProjectDiskSyncHelper::isSupportedProjectRoot(root)) {
        enableDiskSourceOfTruth(root);
    } else {
        notifyListeners();
    }
    tryRestoreOpenEditorFiles();
}

void ControllerIdeSession::enableDiskSourceOfTruth(const QString& path)
{
    const QString normalized = normalize(path);
    const QString root = ProjectDiskSyncHelper::resolveSupportedProjectRoot(normalized).value_or(normalized);
    if (!ProjectDiskSyncHelper::isSupportedProjectRoot(root))
        return;
    if (m_folder.sourceOfTruth() && m_folder.root() == root && m_watch.root() == root)
        return;
    m_folder.setSourceOfTruth();
    m_folder.setRoot(root);
    m_folder.bumpDiskRevision();
    m_deps.projectFiles->invalidateDiskReadCache(root);
    m_watch.start(root);
    notifyListeners();
    const LifetimeGuard::Token alive = m_lifetime.token();
    runAfterCurrentWork(this, [this, alive] {
        if (alive)
            m_folder.rememberFingerprint();
    });
}
