/*
 * Defines the route names as inline constants, so the files that include this header share one
 * QString object per name. Page names begin with a slash; the modal's name does not, and
 * NavigationModalObserver counts a route only when it is a popup with exactly that name.
 */
#pragma once
// The application's route names.

#include <QString>

namespace AppRoutes {
inline const QString firstView = QStringLiteral("/FirstView");
inline const QString signInView = QStringLiteral("/SignInView");
inline const QString completeProfileView = QStringLiteral("/CompleteProfileView");
inline const QString multiAccountView = QStringLiteral("/MultiAccountView");
inline const QString dashboardView = QStringLiteral("/DashboardView");
inline const QString createProjectView = QStringLiteral("/CreateProjectView");
inline const QString feedbackView = QStringLiteral("/FeedbackView");
// The back-label table holds its own copy of this text as a key. If only one of the two changed,
// the lookup would miss and a back button would read "Projects" instead of "Billings".
inline const QString billingView = QStringLiteral("/BillingView");
inline const QString publishView = QStringLiteral("/PublishView");
// Has no entry in the back-label table, so a back button leading here reads "Projects".
inline const QString billingSubscriptionsView = QStringLiteral("/BillingSubscriptionsView");
inline const QString accountingView = QStringLiteral("/AccountingView");
inline const QString salesView = QStringLiteral("/SalesView");
inline const QString salesTeamView = QStringLiteral("/SalesTeamView");
inline const QString salesAdminView = QStringLiteral("/SalesAdminView");
inline const QString userAdminView = QStringLiteral("/UserAdminView");
inline const QString accountBannedView = QStringLiteral("/AccountBannedView");
inline const QString supportView = QStringLiteral("/SupportView");
inline const QString marketplaceView = QStringLiteral("/MarketplaceView");
inline const QString maintenanceView = QStringLiteral("/MaintenanceView");
inline const QString noInternetView = QStringLiteral("/NoInternetView");
inline const QString oldAppVersionView = QStringLiteral("/OldAppVersionView");
// OrvaneBackDestinationHelper compares against its own copy of this string; the two must match for
// a back button to show the project's name.
inline const QString projectEditorView = QStringLiteral("/ProjectEditorView");

// The route name of every dialog that quits the application or leaves a workspace.
inline const QString workspaceExitModal = QStringLiteral("orvane.modal.workspace_exit");
} // namespace AppRoutes
