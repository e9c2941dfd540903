/*
 * Connects the update gate to the running application by answering its questions from the shared
 * controllers, the navigator key, the version service and the changelog helper. The adapter has no
 * fields and looks everything up on each call, so an answer reflects the state at that moment.
 */
#include "main/app_update_gate_app_neighbours.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "controller/roadmap_controller/controller_roadmap.h"
#include "infra/app_version/app_version.h"
#include "infra/navigation_service/app_routes.h"
#include "infra/navigation_service/navigation_service.h"
#include "widgets/app_update/app_changelog_helper.h"

#include <QPointer>

#include <QCoro/QCoroSignal>

namespace {

class AppUpdateGateApp final : public AppUpdateGateNeighbours {
public:
    ControllerAppUpdate& controller() override { return appContainer().read(appUpdateController); }
    bool isUserSignedIn() override { return appContainer().read(controllerAccount).isUserSignedIn(); }
    QString currentRoute() override { return appContainer().read(navigatorController).currentRoute(); }
    QWidget* navigatorContext() override
    {
        // qobject_cast gives null for a null context and for one that is not a widget, so callers
        // must be ready for null.
        return qobject_cast<QWidget*>(NavigationService::navigatorKey().currentContext());
    }
    QString currentVersion() override { return AppVersion::instance().currentVersion(); }
    std::optional<ChangelogEntryModel> heldChangelogEntry(const QString& version) override
    {
        return appContainer().read(feedbackController).changelogEntryForVersion(version);
    }
    QCoro::Task<std::optional<ChangelogEntryModel>> fetchChangelogForVersion(QString version) override
    {
        return AppChangelogHelper::fetchChangelogForVersion(std::move(version));
    }
    // Completes at once when the route has already moved past the first view.
    QCoro::Task<void> startUpRouted() override
    {
        QPointer<ControllerNavigator> navigator = &appContainer().read(navigatorController);
        // The route is read again after each signal, because a change may leave the first view
        // current. The QPointer ends the loop if the navigator was destroyed during the wait.
        while (navigator && navigator->currentRoute() == AppRoutes::firstView) {
            auto changing = qCoro(navigator.data(), &ControllerNavigator::changed);
            co_await changing;
        }
    }
};

} // namespace

std::shared_ptr<AppUpdateGateNeighbours> appUpdateGateAppNeighbours()
{
    return std::make_shared<AppUpdateGateApp>();
}
