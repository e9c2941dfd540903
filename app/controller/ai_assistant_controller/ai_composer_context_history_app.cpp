/*
 * Builds a new history object per call from the account's current user and the key-value store.
 */
#include "controller/ai_assistant_controller/ai_composer_context_history_app.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "infra/locale/get_storage_helper.h"

AiComposerContextHistory signedInComposerContextHistory()
{
    const std::optional<UserModel>& user = appContainer().read(controllerAccount).userModel();
    std::optional<QString> uid;
    // A user with an empty uid is treated like no user: the history gets no uid.
    if (user && !user->uid().isEmpty())
        uid = user->uid();
    return AiComposerContextHistory(appContainer().read(localKeyValueStore), uid);
}
