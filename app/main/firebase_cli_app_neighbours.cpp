/*
 * Connects the Firebase runner to the application: the user is read from the account controller at
 * each call, and log chunks and messages go to the static progress helper. The class stores
 * nothing, so a change of user shows at the next call.
 */
#include "main/firebase_cli_app_neighbours.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "services/ide/ide_task_progress_helper.h"

namespace {

class ApplicationFirebaseCliNeighbours final : public FirebaseCliNeighbours {
public:
    std::optional<QString> currentOrvaneUid() const override
    {
        const auto& user = appContainer().read(controllerAccount).userModel();
        if (!user)
            return std::nullopt;
        // A uid of blanks alone trims to empty and counts as no user.
        const QString uid = user->uid().trimmed();
        if (uid.isEmpty())
            return std::nullopt;
        return uid;
    }
    void showProgressChunk(const QString& chunk) override { IdeTaskProgressHelper::updateFromLog(chunk); }
    void showProgressMessage(const QString& message) override { IdeTaskProgressHelper::updateMessage(message); }
};

} // namespace

std::shared_ptr<FirebaseCliNeighbours> applicationFirebaseCliNeighbours()
{
    return std::make_shared<ApplicationFirebaseCliNeighbours>();
}
