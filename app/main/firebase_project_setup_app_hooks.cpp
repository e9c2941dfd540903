#include "main/firebase_project_setup_app_hooks.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/project_sync_controller/controller_project_sync.h"
#include "main/integration_binding_sync_least.h"

namespace {

class ApplicationHooks final : public FirebaseProjectSetupHooks {
public:
    QCoro::Task<void> saveAfterFirebaseSetup(QString projectId) override
    {
        auto saving = appContainer().read(projectSyncController).saveAfterFirebaseSetup(std::move(projectId));
        co_await saving;
    }
    QCoro::Task<void> syncBindingAfterSave(FirebaseConfigModel config, QString projectId) override
    {
        return m_bindings.syncFirebaseBindingFromConfig(std::move(config), std::move(projectId));
    }
    void removeGoogleBinding(QString projectRoot) override { m_bindings.removeGoogleBinding(std::move(projectRoot)); }

private:
    IntegrationBindingSyncLeast m_bindings;
};

} // namespace

std::shared_ptr<FirebaseProjectSetupHooks> applicationFirebaseProjectSetupHooks()
{
    return std::make_shared<ApplicationHooks>();
}
