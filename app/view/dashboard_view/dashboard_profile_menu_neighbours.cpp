/*
 * Connects the profile menu to the application's shared controllers. The account, navigator and
 * dashboard controllers are looked up in the container at each call, so the menu sees whoever is
 * signed in when it asks and no user is remembered here. Only the linked Firebase projects are
 * held, made together with the object and handed out as a shared pointer. The factory at the end
 * gives a new instance on every call.
 */
#include "view/dashboard_view/dashboard_profile_menu_neighbours.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/dashboard_controller/controller_dashboard.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "services/project/linked_firebase_projects_of_setup.h"
#include "view/complete_profile_view/complete_profile_view.h"
#include "widgets/dashboard_view/dashboard_profile_menu_widget.h"

#include <QDesktopServices>

namespace {

ControllerAccount& account()
{
    return appContainer().read(controllerAccount);
}

class ApplicationProfileMenu final : public ProfileMenuNeighbours {
public:
    std::optional<UserProvider> identity() override
    {
        // Empty in two cases: there is no user model, or the model carries no provider identity.
        // The menu has to cope with both in the same way.
        const auto& user = account().userModel();
        return user ? user->userProvider : std::nullopt;
    }
    bool isSignedIn() override { return account().isUserSignedIn(); }
    bool isGuest() override { return account().isUserGuest(); }
    void editProfile(QObject* context) override
    {
        appContainer().read(navigatorController).goToCompleteProfileView(context, QVariant::fromValue(CompleteProfileArgs{true}));
    }
    void openUrl(const QUrl& url) override
    {
        // An address the system cannot open is skipped without a message.
        if (url.isValid() && !url.scheme().isEmpty())
            QDesktopServices::openUrl(url);
    }
    QCoro::Task<std::optional<QList<ProjectModel>>> projectsToDelete() override
    {
        // The account deletion's own query: every project the user owns,
        // when the role may delete them.
        return appContainer().read(dashboardController).projectsForAccountDeletion();
    }
    bool canChooseLocalProjectDelete() override { return account().canChooseLocalProjectDelete(); }
    std::shared_ptr<LinkedFirebaseProjects> firebaseLinks() override { return m_links; }
    QCoro::Task<void> deleteAccount(QObject* context, QList<DeleteAccountProjectCleanup> cleanups) override
    {
        // The list is moved on to the controller, and this task ends only when the deletion has
        // ended, so a caller that awaits it knows the outcome is settled.
        auto deleting = account().deleteAccount(context, std::move(cleanups));
        co_await deleting;
    }
    QCoro::Task<void> logout() override { return account().signOut(); }

private:
    std::shared_ptr<LinkedFirebaseProjects> m_links = applicationLinkedFirebaseProjects();
};

} // namespace

std::shared_ptr<ProfileMenuNeighbours> applicationProfileMenuNeighbours()
{
    return std::make_shared<ApplicationProfileMenu>();
}
