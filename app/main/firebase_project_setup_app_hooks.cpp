/*
 * Links the end of a Firebase set-up to the application's controllers: one hook awaits the project
 * save, another writes the Firebase binding into the open project's folder, and a third removes
 * the Google binding. The object holds no state and reads the controllers at each call.
 */
#include "main/firebase_project_setup_app_hooks.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/project_controller/controller_project.h"
#include "controller/project_sync_controller/controller_project_sync.h"
#include "services/firebase/integration_identity_vault_helper.h"
#include "services/project/integration_binding_helper.h"

namespace {

class ApplicationHooks final : public FirebaseProjectSetupHooks {
public:
    QCoro::Task<void> saveAfterFirebaseSetup(QString projectId) override
    {
        auto saving = appContainer().read(projectSyncController).saveAfterFirebaseSetup(std::move(projectId));
        co_await saving;
    }
    // Only the project open in the editor, with a folder on this computer,
    // keeps a bindings file.
    QCoro::Task<void> syncBindingAfterSave(FirebaseConfigModel config, QString projectId) override
    {
        const auto& project = appContainer().read(projectController).selectedProject();
        // Another project may be selected by now, and its folder must not receive this
        // configuration.
        if (!project || project->uid != projectId)
            co_return;
        // Copied before the await below, so the path used afterwards is the one read here. A
        // missing path and a blank one both end as empty.
        const QString folder = project->localDiskPath.value_or(QString()).trimmed();
        if (folder.isEmpty())
            co_return;
        // Stays empty when nobody is signed in; the binding is synced all the same.
        std::optional<QString> identity;
        if (const std::optional<QString> uid = FirebaseCliHelper::currentOrvaneUid()) {
            auto reading = IntegrationIdentityVaultHelper::activeIdentityId(*uid);
            identity = co_await reading;
        }
        IntegrationBindingHelper::syncFirebaseBindingFromConfig(config, identity, folder);
    }
    void removeGoogleBinding(QString projectRoot) override
    {
        IntegrationBindingHelper::removeBinding(IntegrationBindingHelper::googleProviderId, projectRoot);
    }
};

} // namespace

std::shared_ptr<FirebaseProjectSetupHooks> applicationFirebaseProjectSetupHooks()
{
    return std::make_shared<ApplicationHooks>();
}
