#include "main/firebase_user_side_app_neighbours.h"

#include "infra/navigation_service/navigation_service.h"
#include "widgets/common/snack_bar/orvane_composer_notice_helper.h"
#include "widgets/popup/firebase_setup_dialog_widget.h"

#include <QWidget>

namespace {

QWidget* navigatorContext()
{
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
        auto showing = FirebaseSetupDialogLauncherHelper::showForProject(context, std::move(project));
        const std::optional<bool> connected = co_await showing;
        co_return connected.value_or(false);
    }
};

} // namespace

std::shared_ptr<AiFirebaseUserSide> applicationFirebaseUserSide()
{
    return std::make_shared<ApplicationFirebaseUserSide>();
}
