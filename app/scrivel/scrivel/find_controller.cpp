#include "scrivel/scrivel/find_controller.h"

#include "scrivel/scrivel/controller.h"

FindController::FindController(ScrivelController* controller, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
{
}

void FindController::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (!active && m_controller && !m_controller->searchHighlights.isEmpty()) {
        m_controller->searchHighlights.clear();
        m_controller->searchHighlightsChanged = true;
        m_controller->notifyListeners();
    }
    Q_EMIT changed();
}
