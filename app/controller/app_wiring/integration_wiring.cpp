/*
 * Gives the integrations controller the stored identities, a project's Firebase link and the
 * connect dialogs. Identities and link go straight to static helpers. The dialogs go through one
 * slot for the whole process, which setIntegrationConnectDialogs() fills and which is looked into
 * on every call, so dialogs installed or replaced later take effect without remaking the
 * controller.
 */
#include "controller/app_wiring/integration_wiring.h"

#include "services/project/firebase_project_setup_helper.h"
#include "services/runtime/firebase_cli_helper.h"

namespace {

// Returned by reference so that the setter can replace the content. The slot is made empty on
// first use, which spares it any dependence on the order of static initialisation; there is no
// lock, so installing and reading belong on one thread.
std::shared_ptr<IntegrationConnectDialogs>& installedDialogs()
{
    static std::shared_ptr<IntegrationConnectDialogs> dialogs;
    return dialogs;
}

class VaultIdentities final : public IntegrationIdentities {
public:
    QCoro::Task<QList<IntegrationIdentityModel>> compactDuplicateIdentities(QString userId) override
    {
        auto compacting = IntegrationIdentityVaultHelper::compactDuplicateIdentities(userId);
        co_return co_await compacting;
    }
    QCoro::Task<std::optional<IntegrationIdentityModel>> activeIdentity(QString userId) override
    {
        auto reading = IntegrationIdentityVaultHelper::activeIdentity(userId);
        co_return co_await reading;
    }
    QCoro::Task<void> setActiveIdentity(QString identityId, QString userId) override
    {
        auto storing = IntegrationIdentityVaultHelper::setActiveIdentity(identityId, userId);
        co_await storing;
    }
    QCoro::Task<void> clearGoogleIdentities(QString userId) override
    {
        // Goes to the command-line helper, unlike the other methods here, which use the vault.
        auto clearing = FirebaseCliHelper::clearGoogleIdentities(userId);
        co_await clearing;
    }
};

class ProjectFirebaseLink final : public IntegrationFirebaseLink {
public:
    QCoro::Task<std::optional<IntegrationBindingModel>> linkedFirebaseBinding(QString projectId,
                                                                            QString projectRoot) override
    {
        auto reading = IntegrationBindingHelper::linkedFirebaseBinding(projectId, projectRoot);
        co_return co_await reading;
    }
    QCoro::Task<void> disconnectFromApp(QString projectId, std::optional<QString> projectRoot) override
    {
        // A missing project root is passed on as nullopt and not turned into an empty path.
        auto unlinking = FirebaseProjectSetupHelper::disconnectFromApp(projectId, projectRoot);
        co_await unlinking;
    }
    QCoro::Task<void> logout() override
    {
        auto signingOut = FirebaseCliHelper::logout();
        co_await signingOut;
    }
};

// Reads the installed dialogs when asked, so the controller may be made first.
class InstalledConnectDialogs final : public IntegrationConnectDialogs {
public:
    QCoro::Task<std::optional<bool>> showLogin(QPointer<QObject> context) override
    {
        // A copy of the shared pointer and not a reference to the slot: if the dialogs are
        // replaced while one is showing, this share keeps the object alive until its coroutine has
        // finished.
        const std::shared_ptr<IntegrationConnectDialogs> dialogs = installedDialogs();
        // Without installed dialogs nothing is shown, and the answer is nullopt, which is neither
        // true nor false.
        if (!dialogs)
            co_return std::nullopt;
        auto showing = dialogs->showLogin(context);
        co_return co_await showing;
    }
    QCoro::Task<std::optional<bool>> showForProject(QPointer<QObject> context, ProjectModel project,
                                                    bool forceProjectPicker) override
    {
        // Held for the whole call for the same reason as in showLogin().
        const std::shared_ptr<IntegrationConnectDialogs> dialogs = installedDialogs();
        if (!dialogs)
            co_return std::nullopt;
        auto showing = dialogs->showForProject(context, project, forceProjectPicker);
        co_return co_await showing;
    }
};

} // namespace

IntegrationControllerNeighbours AppWiring::integrationNeighbours()
{
    return {std::make_shared<VaultIdentities>(), std::make_shared<ProjectFirebaseLink>(),
            std::make_shared<InstalledConnectDialogs>()};
}

void AppWiring::setIntegrationConnectDialogs(std::shared_ptr<IntegrationConnectDialogs> dialogs)
{
    // A null pointer empties the slot again. The previous dialogs lose the slot's share here, but
    // a call in progress still holds its own.
    installedDialogs() = std::move(dialogs);
}
