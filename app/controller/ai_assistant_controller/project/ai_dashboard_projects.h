#pragma once
// The dashboard's projects as the assistant reads them: each project's name
// and local folder as the dashboard shows them (the search results while a
// search is active, else the loaded projects). The dashboard controller
// depends on the assistant, so it registers itself here for its lifetime
// instead of the assistant reaching it; without a dashboard the list is empty.

#include "services/ai/context/ai_reference_lookup_helper.h"

class AiDashboardProjects {
public:
    virtual ~AiDashboardProjects() = default;
    // Project name → local folder, in the dashboard's order, both as stored.
    virtual AiLinkedProjects shownProjects() const = 0;

    // The registered dashboard's projects; empty without one.
    static AiLinkedProjects current();
    // The dashboard registers at its start; clearing is only by the source itself.
    static void registerSource(const AiDashboardProjects* source);
    static void unregisterSource(const AiDashboardProjects* source);

protected:
    AiDashboardProjects() = default;
    AiDashboardProjects(const AiDashboardProjects&) = default;
    AiDashboardProjects& operator=(const AiDashboardProjects&) = default;
};
