#pragma once
// Screenshot views of the dashboard over sample data: "dashboard-empty",
// "dashboard-projects" (a dozen projects of mixed stacks and roles),
// "dashboard-search" (results of a search) and "dashboard-card-menu" (a
// card with its menu open); and its dialogs: "dashboard-notifications",
// "dashboard-settings", "dashboard-team-access" (the settings at a project's
// team), "dashboard-sent-invitations", "dashboard-transfer-ownership",
// "dashboard-delete-project", "dashboard-profile-menu" (the account menu open)
// and "dashboard-delete-account".

#include <QStringList>

class QWidget;
struct ProjectModel;

namespace DashboardScreenshots {
QStringList names();
// The dashboard for `name`, or null for an unknown name.
QWidget* create(const QString& name);
// The projects of "dashboard-projects" with `first`, the sample user's own,
// in front of them.
QWidget* createWithOwnProjectFirst(ProjectModel first);
} // namespace DashboardScreenshots
