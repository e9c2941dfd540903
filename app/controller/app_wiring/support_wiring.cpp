/*
 * Connects the support feature's two interfaces to the running application: collection streams go
 * to CRUDFirestore, while role and lifecycle questions go to objects read from the provider
 * container. Neither adapter keeps state, so each session call looks its target up afresh.
 */
#include "controller/app_wiring/support_wiring.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/support_controller/controller_support.h"
#include "infra/app_lifecycle/app_lifecycle_helper.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"

namespace {

class AppSupportDocumentStore final : public SupportDocumentStore {
public:
    Subscription stream(const QString& collectionPath, const QList<QueryCondition>& conditions,
                        std::optional<int> limit, Documents onData, Failure onError) override
    {
        return CRUDFirestore::streamDocumentsConditions(
            collectionPath, conditions, FirestoreConditionStreamOptions{QString(), true, limit},
            std::move(onData), [onError = std::move(onError)](const CRUDFirestore::StoreError& error) {
                // The handler may be empty, and calling an empty std::function would throw
                // std::bad_function_call inside the stream's error path.
                if (onError)
                    onError(error.toString());
            });
    }
};

class AppSupportSession final : public SupportSession {
public:
    UserRole signedInRole() override
    {
        // With no user model the answer is member, so callers get a usable role even while nobody
        // is signed in.
        const auto& user = appContainer().read(controllerAccount).userModel();
        return user ? user->userRole : UserRole::member;
    }
    void addPauseHook(std::function<void()> onPause) override
    {
        appContainer().read(appLifecycleHelper).addOnPauseListener(std::move(onPause));
    }
    void addResumeHook(std::function<void()> onResume) override
    {
        appContainer().read(appLifecycleHelper).addOnResumeListener(std::move(onResume));
    }
};

} // namespace

SupportNeighbours AppWiring::supportNeighbours()
{
    return {std::make_shared<AppSupportDocumentStore>(), std::make_shared<AppSupportSession>()};
}
