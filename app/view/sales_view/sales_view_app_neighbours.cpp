/*
 * Adapts the application's account controller to the signed-in-user interface: user() reads the
 * controller's current document on each call, and the controller's changed signal is passed on as
 * this object's own.
 */
#include "view/sales_view/sales_view_app_neighbours.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "widgets/sales_view/sales_signed_in_user.h"

namespace {

class AccountSignedInUser final : public SalesSignedInUser {
public:
    explicit AccountSignedInUser(QObject* owner)
    {
        // The owner's destruction deletes the adapter and so ends the connection below.
        setParent(owner);
        connect(&appContainer().read(controllerAccount), &ControllerAccount::changed, this,
                &SalesSignedInUser::changed);
    }
    std::optional<UserModel> user() const override { return appContainer().read(controllerAccount).userModel(); }
};

} // namespace

namespace SalesViewAppNeighbours {

SalesSignedInUser* signedInUser(QObject* owner)
{
    return new AccountSignedInUser(owner);
}

} // namespace SalesViewAppNeighbours
