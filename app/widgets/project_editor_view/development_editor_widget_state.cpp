#include "widgets/project_editor_view/development_editor_widget_state.h"

#include "controller/ide_session_controller/controller_ide_session.h"
#include "infra/background/background_isolate_helper.h"
#include "infra/crash/guarded_scope.h"
#include "services/project/ide_external_editor_path_helper.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_workspace_helper.h"

#include <QDebug>
#include <QFileInfo>
#include <QHash>

#include <utility>

namespace {

QString slashed(const QString& path)
{
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// A cached text can be the last holder of a whole file's string (the text a
// save assembled and wrote): texts leaving the cache are freed on a worker.
void releaseTexts(QList<TextSnapshot> texts)
{
    qint64 bytes = 0;
    for (const TextSnapshot& text : std::as_const(texts))
        if (text.holdsString())
            bytes += qint64(text.toString().size()) * qint64(sizeof(QChar));
    BackgroundIsolateHelper::release(std::move(texts), bytes);
}

} // namespace

DevelopmentEditorWidgetState::DevelopmentEditorWidgetState(ControllerIdeSession& session, Neighbours neighbours)
    : m_session(session), m_neighbours(std::move(neighbours)), m_lastContentWriteRevision(session.contentWriteRevision())
{
    // Every local content write makes the cached texts stale, but for the
    // texts the editor's own saves have just written.
    connect(&m_session, &ControllerIdeSession::changed, this, [this] {
        if (m_session.contentWriteRevision() == m_lastContentWriteRevision)
            return;
        m_lastContentWriteRevision = m_session.contentWriteRevision();
        invalidateResolvedContentCache();
        const QList<std::pair<QString, TextSnapshot>> written = std::exchange(m_writtenTexts, {});
        for (const auto& [path, text] : written)
            rememberResolvedContent(text, currentRevisionKey(), m_session.editorContentEpoch(), false, path, true);
    });
    // What the session's saves wrote is the clean text of the next read.
    connect(&m_session, &ControllerIdeSession::fileWritten, this, [this](const QString& path, const TextSnapshot& text) {
        m_writtenTexts.append({slashed(path), text});
    });
}

DevelopmentEditorWidgetState::~DevelopmentEditorWidgetState() = default;

size_t DevelopmentEditorWidgetState::revisionKey(int diskRevision, int contentWriteRevision)
{
    return qHashMulti(0, diskRevision, contentWriteRevision);
}

size_t DevelopmentEditorWidgetState::currentRevisionKey() const
{
    return revisionKey(m_session.diskRevision(), m_session.contentWriteRevision());
}

void DevelopmentEditorWidgetState::noteProjectForBuild(const QString& projectId)
{
    if (m_cacheProjectId == projectId)
        return;
    m_cacheProjectId = projectId;
    invalidateResolvedContentCache();
}

bool DevelopmentEditorWidgetState::isLoadingContent(const QString& path) const
{
    return m_loadingPaths.contains(slashed(path));
}

// --- resolution ---------------------------------------------------------------------------

TextSnapshot DevelopmentEditorWidgetState::resolveEditorContent(size_t key, const QList<FileModel>& files,
                                                                bool loadingFiles, const std::optional<QString>& rawPath)
{
    if (!rawPath)
        return {};
    const QString path = slashed(*rawPath);
    if (IdeExternalEditorPathHelper::isExternalEditorPath(path)) {
        if (const auto absolute = IdeExternalEditorPathHelper::decodeAbsolute(path)) {
            const auto text = IdeExternalEditorPathHelper::readTextFile(*absolute);
            if (text && !text->isEmpty())
                return *text;
        }
    }
    if (const auto seed = m_session.openFileContentSeedForPath(path); seed && !seed->isEmpty())
        return *seed;
    if (const auto edited = m_session.editedContentForPath(path))
        return *edited; // even when empty: the user's own edit
    const int seedRevision = m_session.editorContentEpoch();
    if (const auto entry = resolvedContentCacheEntryFor(key, seedRevision, loadingFiles, path))
        return entry->content;
    if (m_loadingPaths.contains(path))
        return {};
    const TextSnapshot loaded = loadContentForPath(files, loadingFiles, path);
    if (m_loadingPaths.contains(path))
        return {}; // the placeholder is neither cached nor taken as the clean text
    if (!loaded.isEmpty())
        m_session.clearOpenFileContentSeed(path);
    rememberResolvedContent(loaded, key, m_session.editorContentEpoch(), loadingFiles, path);
    return loaded;
}

std::optional<TextSnapshot> DevelopmentEditorWidgetState::readDiskText(const QString& path, bool* pending)
{
    const auto& root = m_session.lastExportPath();
    if (!root)
        return std::nullopt;
    // Taken before the read: a change that lands while it runs is never
    // taken for the state the shown text came from.
    if (!m_loadingPaths.contains(path))
        m_session.noteDiskRead(path);
    if (const auto absolute = ProjectWorkspaceHelper::absoluteFilePath(*root, path)) {
        const QFileInfo info(*absolute);
        if (info.isFile() && info.size() > asyncReadThresholdBytes) {
            if (!m_loadingPaths.contains(path)) {
                m_loadingPaths.append(path);
                auto read = readLargeFile(*root, path, currentRevisionKey(), m_session.editorContentEpoch(), false);
                GuardedScope::start(std::move(read));
            }
            if (m_loadingPaths.contains(path)) {
                *pending = true;
                return std::nullopt;
            }
            // The worker was done before the read had to wait.
            for (const auto& [cachedPath, entry] : std::as_const(m_resolvedContentCache))
                if (cachedPath == path)
                    return entry.content;
        }
    }
    return ProjectWorkspaceHelper::readFileSync(*root, path);
}

TextSnapshot DevelopmentEditorWidgetState::loadContentForPath(const QList<FileModel>& files, bool loadingFiles,
                                                              const QString& path)
{
    bool pending = false;
    const bool diskKnown = m_session.lastExportPath().has_value();
    if (m_session.diskSourceOfTruth() && diskKnown)
        return readDiskText(path, &pending).value_or(TextSnapshot());
    DevelopmentEditorAssistantFiles* assistant = m_neighbours.assistantFiles.get();
    if (assistant && assistant->hasSessionContentForPath(path))
        return assistant->contentForPath(path);
    if (loadingFiles)
        return {};
    if (assistant) {
        const QString content = assistant->contentForPath(path);
        if (!content.isEmpty())
            return content;
    }
    for (const FileModel& file : files)
        if (file.path == path)
            return file.content;
    if (diskKnown)
        if (const auto disk = readDiskText(path, &pending))
            return *disk;
    return {};
}

QCoro::Task<void> DevelopmentEditorWidgetState::readLargeFile(QString root, QString path, size_t key,
                                                              int seedRevision, bool loadingFiles)
{
    const QPointer<DevelopmentEditorWidgetState> self(this);
    struct Request {
        QString root;
        QString path;
    };
    auto read = BackgroundIsolateHelper::run(
        [](const Request& r) { return ProjectWorkspaceHelper::readFileSnapshotSync(r.root, r.path); },
        Request{root, path}, BackgroundIsolateHelper::RunOptions{true, 0});
    const std::optional<TextSnapshot> text = co_await read;
    if (!self)
        co_return;
    m_loadingPaths.removeAll(path);
    if (text)
        rememberResolvedContent(*text, key, seedRevision, loadingFiles, path);
    Q_EMIT contentLoaded(path);
}

// --- the cache ---------------------------------------------------------------------------------

std::optional<ResolvedFileContent> DevelopmentEditorWidgetState::resolvedContentCacheEntryFor(
    size_t key, int seedRevision, bool loadingFiles, const QString& rawPath)
{
    const QString path = slashed(rawPath);
    for (qsizetype i = 0; i < m_resolvedContentCache.size(); ++i) {
        if (m_resolvedContentCache.at(i).first != path)
            continue;
        const ResolvedFileContent entry = m_resolvedContentCache.at(i).second;
        if (entry.revisionKey != key || entry.seedRevision != seedRevision || entry.loadingFiles != loadingFiles)
            return std::nullopt;
        m_resolvedContentCache.move(i, m_resolvedContentCache.size() - 1);
        return entry;
    }
    return std::nullopt;
}

void DevelopmentEditorWidgetState::rememberResolvedContent(const TextSnapshot& text, size_t key, int seedRevision,
                                                           bool loadingFiles, const QString& rawPath, bool written)
{
    const QString path = slashed(rawPath);
    if (text.isEmpty() && !written) {
        // An empty text is kept only for a file that is really empty on disk.
        const auto& root = m_session.lastExportPath();
        const auto disk = root ? ProjectWorkspaceHelper::readFileSync(*root, path) : std::nullopt;
        if (!disk) {
            invalidateResolvedContentCache(path);
            return;
        }
        if (!disk->isEmpty())
            return;
    }
    invalidateResolvedContentCache(path);
    m_resolvedContentCache.append({path, ResolvedFileContent{text, key, seedRevision, loadingFiles}});
    QList<TextSnapshot> evicted;
    while (m_resolvedContentCache.size() > resolvedContentCacheLimit)
        evicted.append(m_resolvedContentCache.takeFirst().second.content);
    releaseTexts(std::move(evicted));
    // A text a save wrote was assembled on the worker that wrote it.
    m_session.ensureSyncedCleanContent(text.toString(), path);
}

void DevelopmentEditorWidgetState::invalidateResolvedContentCache(const std::optional<QString>& path)
{
    const std::optional<QString> key = path ? std::optional<QString>(slashed(*path)) : std::nullopt;
    QList<TextSnapshot> dropped;
    for (qsizetype i = 0; i < m_resolvedContentCache.size();) {
        if (key && m_resolvedContentCache.at(i).first != *key) {
            ++i;
            continue;
        }
        dropped.append(m_resolvedContentCache.takeAt(i).second.content);
    }
    releaseTexts(std::move(dropped));
}

// --- edits -------------------------------------------------------------------------------------

void DevelopmentEditorWidgetState::onCodeChanged(const TextSnapshot& newText, const QString& controlPath)
{
    if (!m_neighbours.project || !m_neighbours.project->canEditCurrentProject())
        return;
    if (IdeExternalEditorPathHelper::isExternalEditorPath(controlPath))
        return;
    const auto& selected = m_session.selectedFilePath();
    if (!selected
        || ProjectDiskSyncHelper::normalizePath(*selected) != ProjectDiskSyncHelper::normalizePath(controlPath))
        return;
    const auto& root = m_session.lastExportPath();
    if (!root || root->isEmpty())
        return;
    const QString path = slashed(controlPath);
    // The control shows an empty placeholder while a large file is read: an
    // "edit" of that placeholder must not replace the file.
    if (m_loadingPaths.contains(path))
        return;
    const std::optional<QString> clean = m_session.syncedCleanContentForPath(path);
    // Typing asks nothing of the disk. Whether the file is there is the
    // save's own question, on its worker: an edit never makes a file (the
    // session keeps the edit of a file that went with the reason, and drops
    // one begun with no record of its file, as typing into a tab whose file
    // is missing).
    if (clean && *clean == newText) {
        // Back to the clean text: the session drops the edit and its save,
        // and brings the file back to it where the disk holds another.
        m_session.restoreCleanText(path, newText);
        invalidateResolvedContentCache(path);
        return;
    }
    // The session saves it, 400 ms after the last key, under the name the
    // file has by then.
    m_session.scheduleDiskSave(path, newText);
    invalidateResolvedContentCache(path);
}

