/*
 * Keeps one process-wide pointer to the dashboard's source and asks it anew on each call, so no
 * list is cached here.
 */
#include "controller/ai_assistant_controller/project/ai_dashboard_projects.h"

namespace {

const AiDashboardProjects*& registered()
{
    static const AiDashboardProjects* source = nullptr;
    return source;
}

} // namespace

AiLinkedProjects AiDashboardProjects::current()
{
    const AiDashboardProjects* source = registered();
    return source ? source->shownProjects() : AiLinkedProjects();
}

void AiDashboardProjects::registerSource(const AiDashboardProjects* source)
{
    registered() = source;
}

void AiDashboardProjects::unregisterSource(const AiDashboardProjects* source)
{
    // A source already replaced by a later registration must not clear its successor.
    if (registered() == source)
        registered() = nullptr;
}
