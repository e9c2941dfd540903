/*
 * Keeps a project's tabs in the local key-value store, filed under an account and a project id.
 * Tab changes go through a debounced schedule that runs the caller's callback, while persist
 * writes at once and stops the waiting timer. A restore takes two steps: requestRestore records
 * the project, and takeRestorable hands out the stored tabs once a root is known. The restoring
 * flag silences scheduling and writing alike.
 */
#include "controller/ide_session_controller/ide_open_tabs_store.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/ide_session_neighbours.h"
#include "infra/clock/app_clock.h"
#include "services/ide/ide_editor_viewport_helper.h"
#include "infra/locale/get_storage_helper.h"

#include <utility>

IdeOpenTabsStore::IdeOpenTabsStore(IdeProjectFiles& files) : m_files(files) {}

IdeOpenTabsStore::~IdeOpenTabsStore() = default;

void IdeOpenTabsStore::schedule(std::function<void()> persist)
{
    if (m_restoring)
        return;
    // The timer is made on first use and then reused. Changes at 0, 30 and 60 ms restart it each
    // time, so one run follows at about 110 ms.
    if (!m_timer)
        m_timer = AppClock::instance().createTimer();
    m_timer->start(persistDebounce, false, std::move(persist));
}

void IdeOpenTabsStore::persist(const QStringList& tabs, const std::optional<QString>& selected)
{
    if (m_timer)
        m_timer->stop();
    if (m_restoring)
        return;
    // The id is looked up only while none is held, then kept until reset or a new restore request.
    // The account is read in the same step so that the two stay a pair.
    if (!m_projectId) {
        const QString id = m_files.openProjectId().trimmed();
        if (!id.isEmpty()) {
            m_projectId = id;
            m_userId = m_files.signedInUserId().trimmed();
        }
    }
    if (!m_projectId || m_projectId->trimmed().isEmpty())
        return;
    IdeEditorViewportHelper::captureMounted();
    const IdeEditorViewportList viewports = IdeEditorViewportHelper::snapshotForPaths(tabs);
    const IdeOpenEditorFilesSnapshot snapshot =
        IdeOpenEditorFilesRestoreHelper::persistableSnapshot(tabs, selected, viewports);
    IdeOpenEditorFilesRestoreHelper::write(appContainer().read(localKeyValueStore), m_userId, *m_projectId, snapshot);
}

void IdeOpenTabsStore::requestRestore(const QString& projectId)
{
    const QString id = projectId.trimmed();
    if (id.isEmpty())
        return;
    m_pendingRestoreProjectId = id;
    m_projectId = id;
    m_userId = m_files.signedInUserId().trimmed();
}

std::optional<IdeOpenEditorFilesSnapshot> IdeOpenTabsStore::takeRestorable(const std::optional<QString>& root,
                                                                          bool tabsOpen)
{
    if (!m_pendingRestoreProjectId || m_pendingRestoreProjectId->isEmpty())
        return std::nullopt;
    if (!root || root->isEmpty())
        return std::nullopt; // tried again when the folder is known
    // The request is used up before the checks below, so open tabs or an empty store end it for
    // good; the returns above leave it waiting.
    const QString projectId = *std::exchange(m_pendingRestoreProjectId, std::nullopt);
    // Tabs the user opened in the meantime are never replaced.
    if (tabsOpen)
        return std::nullopt;
    const IdeOpenEditorFilesSnapshot stored = IdeOpenEditorFilesRestoreHelper::read(appContainer().read(localKeyValueStore),
                                                                                    m_userId, projectId);
    const QString folder = *root;
    const auto exists = [this, folder](const QString& path) {
        return IdeOpenEditorFilesRestoreHelper::existsOnDisk(
            [this](const QString& absolute) { return m_files.externalFileExists(absolute); }, path,
            [this, folder](const QString& relative) { return m_files.projectFileExists(folder, relative); });
    };
    IdeOpenEditorFilesSnapshot restored = IdeOpenEditorFilesRestoreHelper::sanitize(
        exists, stored.openFilePaths, stored.selectedFilePath, stored.viewports);
    if (restored.openFilePaths.isEmpty())
        return std::nullopt;
    return restored;
}

void IdeOpenTabsStore::reset()
{
    m_projectId.reset();
    m_userId.clear();
    m_pendingRestoreProjectId.reset();
}
