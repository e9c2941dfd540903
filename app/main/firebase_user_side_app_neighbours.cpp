/*
 * Brings the agent's Firebase requests to the window. Both methods look up the navigator's current
 * context when called and keep no pointer between calls. Without a widget there, a snack bar is
 * dropped and a connect request answers false.
 */
#include "main/firebase_user_side_app_neighbours.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/integration_controller/controller_integration.h"
#include "infra/navigation_service/navigation_service.h"
#include "widgets/project_editor_view/ai_assistant/composer/orvane_composer_notice_helper.h"
#include "widgets/popup/firebase_setup_dialog_widget.h"

#include <QWidget>

namespace {

QWidget* navigatorContext()
{
    // Null both when there is no context and when the context is not a widget.
    return qobject_cast<QWidget*>(NavigationService::navigatorKey().currentContext());
}

class ApplicationFirebaseUserSide final : public AiFirebaseUserSide {
public:
    void showSnackBar(const QString& text) override
    {
        if (QWidget* context = navigatorContext())
            OrvaneComposerNoticeHelper::showSnackBar(context, text);
    }
    QCoro::Task<bool> showConnectDialog(ProjectModel project) override
    {
        QWidget* context = navigatorContext();
        if (!context)
            co_return false;
        auto showing = FirebaseSetupDialogLauncherHelper::showForProject(context, project);
        const std::optional<bool> connected = co_await showing;
        // The integrations show what the dialog changed before the agent's
        // request goes on.
        const auto& user = appContainer().read(controllerAccount).userModel();
        // Read after the dialog has closed, so a sign-in or sign-out during it counts. Without a
        // uid the refresh is skipped.
        const QString userId = user ? user->uid() : QString();
        if (!userId.isEmpty()) {
            auto refreshing = appContainer().read(integrationController).refresh(userId, project);
            co_await refreshing;
        }
        // A dialog that ends without an answer counts as not connected; the refresh above does not
        // depend on the answer.
        co_return connected.value_or(false);
    }
};

} // namespace

std::shared_ptr<AiFirebaseUserSide> applicationFirebaseUserSide()
{
    return std::make_shared<ApplicationFirebaseUserSide>();
}
