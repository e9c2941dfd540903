/*
 * Lets the navigator ask about the user, the support mode and the open project without knowing the
 * controllers behind them. The adapters hold no state and look their controller up in the
 * application container on each call, so an answer reflects the user or project of that moment.
 * The one piece of state here is the support dialog, registered from outside and read when a mode
 * has to be chosen.
 */
#include "controller/app_wiring/navigator_wiring.h"

#include "controller/app_wiring/app_wiring.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/project_controller/controller_project.h"
#include "controller/support_controller/controller_support.h"
#include "infra/analytics/product_analytics_helper.h"
#include "services/account/account_profile_setup_helper.h"

#include <utility>

namespace {

AppWiring::SupportAccessModeDialog& accessModeDialog()
{
    // A function-local static exists from the first call on, so the dialog can be registered
    // during start-up whatever the order of static initialisation. It starts out empty.
    static AppWiring::SupportAccessModeDialog dialog;
    return dialog;
}

class AppNavigatorAccount final : public NavigatorAccount {
public:
    bool isUserBanned() override
    {
        const auto& user = appContainer().read(controllerAccount).userModel();
        // With no user the answer is false: someone signed out does not count as banned.
        return user && user->isBanned;
    }
    bool needsProfileSetup() override
    {
        return AccountProfileSetupHelper::needsProfileSetup(appContainer().read(controllerAccount).userModel());
    }
    std::optional<UserRole> userRole() override
    {
        const auto& user = appContainer().read(controllerAccount).userModel();
        if (!user)
            return std::nullopt;
        return user->userRole;
    }
};

class AppNavigatorSupportAccess final : public NavigatorSupportAccess {
public:
    QCoro::Task<std::optional<SupportAccessMode>> chooseSupportAccessMode(QObject* context) override
    {
        // Without a registered dialog nobody is asked and the mode is client. Otherwise the
        // dialog's answer is passed on as it is, so the caller has to handle an empty choice.
        if (const AppWiring::SupportAccessModeDialog& dialog = accessModeDialog()) {
            auto choosing = dialog(context);
            co_return co_await choosing;
        }
        co_return SupportAccessMode::client;
    }
    void setSupportAccessMode(SupportAccessMode mode) override
    {
        appContainer().read(supportController).setAccessMode(mode);
    }
};

class AppNavigatorEvents final : public NavigatorEvents {
public:
    std::optional<QString> selectedProjectTypeId() override
    {
        const auto& project = appContainer().read(projectController).selectedProject();
        if (!project)
            return std::nullopt;
        return project->typeId;
    }
    void logProjectOpened(const QString& typeId) override { ProductAnalyticsHelper::projectOpened(typeId); }
    void logBillingViewed() override { ProductAnalyticsHelper::billingViewed(); }
    void logPublishOpened(const QString& action) override { ProductAnalyticsHelper::publishOpened(action); }
};

} // namespace

void AppWiring::setSupportAccessModeDialog(SupportAccessModeDialog dialog)
{
    // Replaces an earlier dialog; passing an empty one brings back the client default.
    accessModeDialog() = std::move(dialog);
}

NavigatorNeighbours AppWiring::navigatorNeighbours()
{
    return {std::make_shared<AppNavigatorAccount>(), std::make_shared<AppNavigatorSupportAccess>(),
            std::make_shared<AppNavigatorEvents>()};
}
