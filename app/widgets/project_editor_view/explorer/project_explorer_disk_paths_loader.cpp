/*
 * Keeps the explorer's list of paths in step with the session's root and disk revision. Calls to
 * syncWithWorkspace compare these with the last loaded pair and start a reload on a difference; a
 * failed listing sets a retry timer that comes back through the same check. The paths are replaced
 * in one coroutine, reload, which emits changed when loading starts, when it ends and when a
 * missing root clears the list.
 */
#include "widgets/project_editor_view/explorer/project_explorer_disk_paths_loader.h"

#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"

#include <QDebug>
#include <QPointer>

#include <exception>

ProjectExplorerDiskPathsLoader::ProjectExplorerDiskPathsLoader(std::shared_ptr<Source> source, QObject* parent)
    : QObject(parent), m_source(std::move(source))
{
}

ProjectExplorerDiskPathsLoader::~ProjectExplorerDiskPathsLoader() = default;

void ProjectExplorerDiskPathsLoader::requestReload(bool force)
{
    GuardedScope::start(reload(force));
}

bool ProjectExplorerDiskPathsLoader::backingOff(const QString& root, int revision) const
{
    return m_failedRoot && *m_failedRoot == root && m_failedRevision == revision
           && AppClock::instance().monotonicMs() < m_retryAtMs;
}

// For the same root and revision the delay runs 500, 1000, 2000, 4000, 8000, 16000, then 30000 ms,
// as 32000 is capped; another root or revision starts again at 500.
void ProjectExplorerDiskPathsLoader::noteFailure(const QString& root, int revision)
{
    if (m_failedRoot && *m_failedRoot == root && m_failedRevision == revision && m_retryDelay)
        m_retryDelay = std::min(*m_retryDelay * 2, maxRetryDelay);
    else
        m_retryDelay = firstRetryDelay;
    m_failedRoot = root;
    m_failedRevision = revision;
    m_retryAtMs = AppClock::instance().monotonicMs() + m_retryDelay->count();
    if (!m_retryTimer)
        m_retryTimer = AppClock::instance().createTimer();
    const QPointer<ProjectExplorerDiskPathsLoader> self(this);
    m_retryTimer->start(*m_retryDelay, false, [this, self] {
        if (self)
            syncWithWorkspace();
    });
}

void ProjectExplorerDiskPathsLoader::syncWithWorkspace()
{
    const std::optional<QString> root = m_source->root();
    if (m_isLoading)
        return;
    if (!root) {
        // Without a root, one reload clears the old paths; afterwards the list is empty and
        // redraws start nothing.
        if (!m_diskPaths.isEmpty())
            requestReload();
        return;
    }
    const int revision = m_source->diskRevision();
    if (root != m_loadedRootPath || revision != m_loadedDiskRevision) {
        if (backingOff(*root, revision))
            return;
        requestReload();
    }
}

QCoro::Task<void> ProjectExplorerDiskPathsLoader::reload(bool force)
{
    const QPointer<ProjectExplorerDiskPathsLoader> self(this);
    const std::optional<QString> root = m_source->root();
    const int revision = m_source->diskRevision();
    if (!root) {
        if (!m_diskPaths.isEmpty()) {
            m_diskPaths.clear();
            m_loadedRootPath.reset();
            m_loadedDiskRevision = revision;
            Q_EMIT changed();
        }
        co_return;
    }
    // The running call picks these flags up when its listing ends; this caller returns at once,
    // before any new paths are there.
    if (m_isLoading) {
        m_reloadPending = true;
        m_pendingForceReload = m_pendingForceReload || force;
        co_return;
    }
    if (!force && root == m_loadedRootPath && revision == m_loadedDiskRevision)
        co_return;
    if (force)
        m_source->invalidate(*root);
    m_isLoading = true;
    ++m_listingsStarted;
    Q_EMIT changed();
    bool ok = false;
    QStringList listed;
    try {
        const std::shared_ptr<Source> source = m_source; // the listing may outlast the loader
        auto listing = source->list(revision, *root);
        listed = co_await listing;
        ok = true;
    } catch (const std::exception& error) {
        qWarning().noquote() << "ProjectExplorerWidget._reloadDiskPaths: " << error.what();
    }
    // The loader may have been deleted during the await, so no member may be read before this
    // check.
    if (!self)
        co_return;
    m_isLoading = false;
    if (ok) {
        m_diskPaths = listed;
        m_loadedRootPath = root;
        m_loadedDiskRevision = m_source->diskRevision();
        m_failedRoot.reset();
        m_retryDelay.reset();
        if (m_retryTimer)
            m_retryTimer->stop();
    } else {
        noteFailure(*root, revision);
    }
    Q_EMIT changed();
    if (m_reloadPending) {
        // Copied and cleared first, since the follow-up is itself a reload and may collect new
        // requests while it runs.
        const bool followForce = m_pendingForceReload;
        m_reloadPending = false;
        m_pendingForceReload = false;
        auto follow = reload(followForce);
        co_await follow;
    }
}
