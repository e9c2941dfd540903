// Names the screen a back button returns to.
#include "infra/navigation/orvane_back_destination_helper.h"

#include <QHash>

namespace OrvaneBackDestinationHelper {

namespace {
// Kept out of the label table because its label depends on the project, so ownLabelForRoute()
// returns none for it.
const QString projectEditorRoute = QStringLiteral("/ProjectEditorView");
const QString projectsLabel = QStringLiteral("Projects");

const QHash<QString, QString>& routeLabels()
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("/DashboardView"), projectsLabel},
        {QStringLiteral("/BillingView"), QStringLiteral("Billings")},
        {QStringLiteral("/SalesView"), QStringLiteral("Sales")},
        {QStringLiteral("/FeedbackView"), QStringLiteral("Feedback")},
        {QStringLiteral("/MarketplaceView"), QStringLiteral("Marketplace")},
        {QStringLiteral("/SupportView"), QStringLiteral("Support")},
        {QStringLiteral("/UserAdminView"), QStringLiteral("Users")},
        {QStringLiteral("/PublishView"), QStringLiteral("Publish")},
        {QStringLiteral("/CreateProjectView"), QStringLiteral("New project")},
        {QStringLiteral("/CompleteProfileView"), QStringLiteral("Profile")},
    };
    return labels;
}

} // namespace

QString labelForRoute(const std::optional<QString>& projectName, const std::optional<QString>& routeName)
{
    const QHash<QString, QString>& labels = routeLabels();
    if (!routeName)
        return projectsLabel;
    if (*routeName == projectEditorRoute) {
        // A missing name becomes empty and trimming empties a blank one, so one test covers both:
        // " Shop " gives "Shop", and "  " gives "Editor".
        const QString name = projectName.value_or(QString()).trimmed();
        return name.isEmpty() ? QStringLiteral("Editor") : name;
    }
    // A route missing from the table, such as "/SalesTeamView", reads "Projects" just as the
    // dashboard does; callers that must tell the two apart use ownLabelForRoute().
    return labels.value(*routeName, projectsLabel);
}

QString tooltipFor(const QString& label)
{
    return QStringLiteral("Back to ") + label;
}

std::optional<QString> ownLabelForRoute(const QString& routeName)
{
    const QHash<QString, QString>& labels = routeLabels();
    const auto found = labels.constFind(routeName);
    if (found == labels.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<QString> routeBelowTop(const QStringList& routeStack)
{
    if (routeStack.size() < 2)
        return std::nullopt;
    // For a stack of "/DashboardView" and "/BillingView" the index is 2 - 2 = 0, the dashboard;
    // the size test above keeps the index from going negative.
    return routeStack.at(routeStack.size() - 2);
}

} // namespace OrvaneBackDestinationHelper
