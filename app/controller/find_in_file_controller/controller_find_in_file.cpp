/*
 * Follows the find controller of one editor at a time through two connections, one for its changes
 * and one for its destruction, and mirrors its activity into the bar's visibility. Binding and
 * unbinding both go through the same detach step, so the connections always belong to the bound
 * controller.
 */
#include "controller/find_in_file_controller/controller_find_in_file.h"

#include "services/scrivel/find_controller.h"
#include "services/scrivel/frame_scheduler.h"

ControllerFindInFile::~ControllerFindInFile()
{
    detachScrivFind();
}

void ControllerFindInFile::bindScriv(FindController* findController)
{
    if (!findController)
        return;
    // Binding the same controller again must not connect again, or each of its changes would be
    // handled twice.
    if (findController == m_bound) {
        syncScrivVisibility();
        return;
    }
    // The old connections are cut before their handles are overwritten below; afterwards they
    // could no longer be reached through the members.
    detachScrivFind();
    m_bound = findController;
    m_watch = connect(findController, &FindController::changed, this, [this] { syncScrivVisibility(); });
    // A find controller that goes without unbinding leaves nothing bound.
    m_destroyedWatch
        = connect(findController, &QObject::destroyed, this, [this, findController] { unbindScriv(findController); });
    syncScrivVisibility();
    deferNotifyListeners();
}

void ControllerFindInFile::unbindScriv(FindController* findController)
{
    // A late unbind is ignored: when B was bound after A, unbinding A leaves B bound and the bar
    // as it is.
    if (!findController || findController != m_bound)
        return;
    // This also runs from the destroyed signal, when the find controller's own part is already
    // gone, so nothing here may call into it.
    detachScrivFind();
    m_visible = false;
    deferNotifyListeners();
}

void ControllerFindInFile::reveal()
{
    if (m_bound) {
        m_bound->setActive(true);
        m_visible = true;
    }
    Q_EMIT changed();
}

void ControllerFindInFile::syncScrivVisibility()
{
    if (!m_bound || m_bound->isActive() == m_visible)
        return;
    m_visible = m_bound->isActive();
    deferNotifyListeners();
}

void ControllerFindInFile::detachScrivFind()
{
    if (!m_bound)
        return;
    disconnect(m_watch);
    disconnect(m_destroyedWatch);
    m_bound = nullptr;
}

void ControllerFindInFile::deferNotifyListeners()
{
    if (m_notificationPending)
        return;
    m_notificationPending = true;
    FrameScheduler::instance().addPostFrameCallback(this, [this] {
        // The flag falls before the signal, so a change made by a listener schedules a
        // notification of its own instead of being swallowed.
        m_notificationPending = false;
        Q_EMIT changed();
    });
}
