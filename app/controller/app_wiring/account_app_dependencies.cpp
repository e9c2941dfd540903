/*
 * Joins the account controller to the running application through small adapters, one for each
 * interface it depends on. The adapters hold almost no state: a call looks up its target in the
 * container or plugin registry and passes the arguments on, so most features are reached on use
 * and not when the adapters are made. accountAppDependencies builds the set. Messages take a
 * separate path through a presenter shared by the whole process, which setAccountMessagePresenter
 * installs.
 */
#include "controller/app_wiring/account_app_dependencies.h"

#include "services/ai/agent/cursor_agent_runtime.h"
#include "controller/account_controller/controller_account_dependencies.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/app_wiring/account_deletion_dependencies.h"
#include "controller/app_wiring/account_home_route.h"
#include "controller/app_wiring/app_wiring.h"
#include "controller/dashboard_controller/controller_dashboard.h"
#include "controller/ide_settings_controller/controller_ide_settings.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "controller/project_collaboration_controller/controller_project_collaboration.h"
#include "controller/project_sync_controller/controller_project_sync.h"
#include "controller/roadmap_controller/controller_roadmap.h"
#include "controller/support_controller/controller_support.h"
#include "orvane/platform/firebase/firebase_auth.h"
#include "orvane/platform/plugin_registry.h"
#include "remote/apis_model/apis_model.h"
#include "remote/firebase/crud_firestore/firestore_error_log.h"
#include "remote/services/services.h"
#include "services/ai/tools/cursor_sidecar_process.h"
#include "services/account/account_profile_setup_helper.h"
#include "services/account/account_sign_in_platform_helper.h"
#include "services/account/google_sign_in_helper.h"
#include "infra/analytics/analytics_helper.h"
#include "infra/analytics/product_analytics_helper.h"
#include "infra/crash/guarded_scope.h"
#include "services/download/download_helper.h"
#include "infra/network_time/network_time_helper.h"
#include "infra/text_input/orvane_user_copy.h"
#include "infra/navigation_service/navigation_service.h"
#include "infra/logging/log_categories.h"
#include "infra/locale/get_storage_helper.h"

#include <QUuid>
#include <QtDebug>

namespace {

using MessagePresenter = std::function<void(QObject* context, const QString& text)>;

// Created on first use and empty until a presenter is set. It returns a reference so that the
// setter can assign through it and showMessage sees the change.
MessagePresenter& messagePresenter()
{
    static MessagePresenter presenter;
    return presenter;
}

} // namespace

// Replaces any earlier presenter. Passing an empty one brings back the logging in showMessage.
void AppWiring::setAccountMessagePresenter(AccountMessagePresenter presenter)
{
    messagePresenter() = std::move(presenter);
}

namespace {

// --- Authentication ------------------------------------------------------------

class ApplicationAuthentication final : public AccountAuthentication {
public:
    std::shared_ptr<orvane::platform::firebase::FirebaseAuth> auth() override
    {
        // Looked up on each call and not kept, so the answer follows what the registry holds at
        // that moment.
        return orvane::platform::PluginRegistry::instance().service<orvane::platform::firebase::FirebaseAuth>();
    }
    bool offersGoogleSignIn() override { return AccountSignInPlatformHelper::offersGoogleSignIn(); }
    QCoro::Task<orvane::platform::GoogleSignInAccount> authenticateWithGoogle(QObject* context) override
    {
        // The helper's task is returned as it is, so its result and its failures reach the caller
        // unchanged.
        return appContainer().read(googleSignInHelper).authenticate(context);
    }
    QCoro::Task<void> googleSignOutSilently() override
    {
        return appContainer().read(googleSignInHelper).signOutSilently();
    }
};

// --- Services ------------------------------------------------------------------

class ApplicationServices final : public AccountServices {
public:
    QCoro::Task<QDateTime> networkNowUtc() override { return NetworkTimeHelper::nowUtc(); }
    QCoro::Task<bool> checkInternetConnection() override { return appContainer().read(backendServices).checkInternetConnection(); }
    QCoro::Task<std::optional<QString>> downloadPhoto(QString address) override
    {
        // m_downloads is built together with this object and serves all its photo downloads; its
        // error callback reports to the remote log.
        return DownloadHelper::downloadFile(m_downloads, address);
    }
    // A new random identifier on each call: 36 characters, hyphens included, without the braces
    // that QUuid adds by default.
    QString newSessionId() override { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
    QString sanitizeMessage(const QString& text) override { return OrvaneUserCopy::sanitize(text); }

private:
    // Failures go to the remote error log, nobody waiting for its writes.
    APISModel m_downloads{appContainer().read(backendServices), [](const QString& code, const QString& description,
                                                   const QString& errorText) {
                              GuardedScope::start(
                                  appContainer().read(remoteErrorLog).exception(code, description, errorText));
                          }};
};

// --- Neighbours ----------------------------------------------------------------

class ApplicationNeighbours final : public AccountNeighbours {
public:
    // An assistant not built yet takes the account's skills when it is built
    // (the editor reads it first); building it here would only delay the
    // signed-in home's first frame.
    void reconcileSkills() override
    {
        if (appContainer().isCreated(aiAssistantController))
            appContainer().read(aiAssistantController).reconcileSkillForAccount();
    }
    void setAnalyticsUserId(const std::optional<QString>& uid) override
    {
        // This method returns nothing to await, so the task runs on under GuardedScope and the
        // caller does not learn when it ends. An empty uid is passed on as it is.
        GuardedScope::start(AnalyticsHelper::setUserId(uid));
    }
    void logLogin(bool isNewUser) override { ProductAnalyticsHelper::login(isNewUser); }
    void cancelDashboardSearch() override { appContainer().read(dashboardController).cancelStream(); }
    void cancelInvitationListener() override { appContainer().read(projectCollaborationController).cancelStreams(); }
    // The support and feedback badges belong to separate controllers, so each has its own watch
    // and cancel pair; cancelling one leaves the other running.
    void watchSupportBadge(const QString& uid) override
    {
        appContainer().read(supportController).watchSupportUnreadBadge(uid);
    }
    void cancelSupportBadge() override { appContainer().read(supportController).cancelSupportUnreadBadgeWatch(); }
    void watchFeedbackBadge(const QString& uid) override
    {
        appContainer().read(feedbackController).watchFeedbackUnreadBadge(uid);
    }
    void cancelFeedbackBadge() override { appContainer().read(feedbackController).cancelFeedbackUnreadBadgeWatch(); }
    void stopProjectSync() override
    {
        // Two separate activities have to end: the automatic sync and the watch on remote changes.
        // Stopping just one would leave the other working after the account is gone.
        ControllerProjectSync& sync = appContainer().read(projectSyncController);
        sync.stopAutoSync();
        sync.stopWatchingRemoteChanges();
    }
    QCoro::Task<void> syncUserModelFromAuth(std::function<QCoro::Task<void>()> beforeSave) override
    {
        // beforeSave is moved into the helper, which decides when it runs; nothing here calls it.
        return AccountProfileSetupHelper::syncUserModelFromAuth(std::move(beforeSave));
    }
    QCoro::Task<void> loadIdeSettings() override { return appContainer().read(ideSettingsController).hydrateFromServer(); }
    // Unlike reconcileSkills, this does not ask isCreated first, so an assistant that does not
    // exist yet is built here to receive the new key.
    void personalKeyChanged() override { appContainer().read(aiAssistantController).onPersonalCursorApiKeyUpdated(); }
    // The sidecar process belongs to the agent runtime and is reached through it. The returned
    // task lets the caller wait for the restart.
    QCoro::Task<void> restartAgentSidecar() override { return appContainer().read(cursorAgentRuntime).sidecar().forceRestart(); }
};

// --- Navigation ----------------------------------------------------------------

class ApplicationNavigation final : public AccountNavigation {
public:
    // Can be null while the navigator has no context, so callers have to check it, as
    // AccountHomeRoute does.
    QObject* navigatorContext() override { return NavigationService::navigatorKey().currentContext(); }
    QString currentRoute() override { return appContainer().read(navigatorController).currentRoute(); }
    void goToAccountBannedView(QObject* context) override
    {
        appContainer().read(navigatorController).goToAccountBannedView(context);
    }
    void goToDashboardView(QObject* context) override
    {
        appContainer().read(navigatorController).goToDashboardView(context);
    }
    void goToSignInView(QObject* context) override { appContainer().read(navigatorController).goToSignInView(context); }
    void goToMultiAccountView(QObject* context) override
    {
        appContainer().read(navigatorController).goToMultiAccountView(context);
    }
    // Leaves the choice of screen to AccountHomeRoute, whereas the goTo methods above each lead to
    // one fixed screen.
    void routeSignedInHome(QObject* context) override { AccountHomeRoute::routeSignedInHome(context); }
    void showMessage(QObject* context, const QString& text) override
    {
        // An empty std::function tests false. The text then goes to the account log as a warning,
        // so a message sent before a presenter is set still leaves a trace.
        if (const MessagePresenter& presenter = messagePresenter())
            presenter(context, text);
        else
            qCWarning(lcAccount).noquote() << QStringLiteral("ControllerAccount: ") + text;
    }
};

} // namespace

// Each call makes a new set of adapters, in the order in which Dependencies takes them. The
// key-value store is read right here, and the backend services are read while ApplicationServices
// is constructed, so both must be available in the container before this call. The dashboard,
// assistant, navigator and other controllers are looked up later, when an adapter method needs
// them.
ControllerAccount::Dependencies accountAppDependencies()
{
    return {std::make_shared<ApplicationAuthentication>(),
            std::make_shared<CrudAccountUserDocuments>(),
            std::make_shared<StorageAccountLocalCopy>(appContainer().read(localKeyValueStore)),
            std::make_shared<ApplicationServices>(),
            std::make_shared<ApplicationNeighbours>(),
            std::make_shared<ApplicationNavigation>(),
            applicationAccountDeletion()};
}
