// The account controller's links to the running application: the platform's
// authentication and Google sign-in, the document store, the local copy, and
// the controllers of the features that follow the signed-in user.

#include "controller/account_controller/controller_account.h"

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/dashboard_controller/controller_dashboard.h"
#include "controller/ide_settings_controller/controller_ide_settings.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "controller/project_collaboration_controller/controller_project_collaboration.h"
#include "controller/project_sync_controller/controller_project_sync.h"
#include "controller/roadmap_controller/controller_roadmap.h"
#include "controller/support_controller/controller_support.h"
#include "locale/get_storage_helper.h"
#include "orvane/platform/firebase/firebase_auth.h"
#include "orvane/platform/plugin_registry.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "remote/services/services.h"
#include "service/cursor/cursor_sidecar_process.h"
#include "utils/app_constant/app_constant.h"
#include "utils/helper/account/account_profile_setup_helper.h"
#include "utils/helper/account/account_sign_in_platform_helper.h"
#include "utils/helper/account/google_sign_in_helper.h"
#include "utils/helper/analytics/analytics_helper.h"
#include "utils/helper/analytics/product_analytics_helper.h"
#include "utils/helper/crash/guarded_scope.h"
#include "utils/helper/download/download_helper.h"
#include "utils/helper/network_time/network_time_helper.h"
#include "utils/helper/text_input/orvane_user_copy.h"
#include "utils/navigation_service/navigation_service.h"

#include <QUuid>
#include <QtDebug>

namespace {

using MessagePresenter = std::function<void(QObject* context, const QString& text)>;

MessagePresenter& messagePresenter()
{
    static MessagePresenter presenter;
    return presenter;
}

} // namespace

void ControllerAccount::setMessagePresenter(MessagePresenter presenter)
{
    messagePresenter() = std::move(presenter);
}

ControllerAccount::Dependencies ControllerAccount::applicationDependencies()
{
    Dependencies d;
    d.auth = [] { return orvane::platform::PluginRegistry::instance().service<orvane::platform::firebase::FirebaseAuth>(); };
    d.offersGoogleSignIn = [] { return AccountSignInPlatformHelper::offersGoogleSignIn(); };
    d.authenticateWithGoogle = [](QObject* context) { return GoogleSignInHelper::instance().authenticate(context); };
    d.googleSignOutSilently = [] { return GoogleSignInHelper::instance().signOutSilently(); };

    d.readUser = [](QString uid) { return CRUDFirestore::instance().readDocument(AppConstant::usersCollection, uid); };
    d.writeUser = [](QString uid, QVariantMap data, bool merge) -> QCoro::Task<bool> {
        QCoro::Task<std::optional<QString>> writing =
            CRUDFirestore::instance().setDocument(AppConstant::usersCollection, data, uid, merge);
        const std::optional<QString> written = co_await writing;
        co_return written.has_value();
    };
    d.streamUser = [](const QString& uid, std::function<void(const QVariantMap&)> onData, StreamError onError,
                      QObject* context) {
        return CRUDFirestore::instance().streamDocument(
            AppConstant::usersCollection, uid, std::move(onData),
            [onError](const CRUDFirestore::StoreError& error) { onError(error.toString()); }, context);
    };

    d.loadLocalUser = [] { return GetStorageHelper::instance().getUserModel(); };
    d.storeLocalUser = [](const QVariantMap& user) { GetStorageHelper::instance().setUserModel(user); };
    d.clearLocalUser = [] { GetStorageHelper::instance().clearUserModel(); };

    d.networkNowUtc = [] { return NetworkTimeHelper::nowUtc(); };
    d.checkInternetConnection = [] { return Services::instance().checkInternetConnection(); };
    d.downloadPhoto = [](QString address) { return DownloadHelper::downloadFile(address); };
    d.newSessionId = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };

    d.reconcileSkills = [] { appContainer().read(aiAssistantController).reconcileSkillForAccount(); };
    d.setAnalyticsUserId = [](const std::optional<QString>& uid) {
        GuardedScope::start(AnalyticsHelper::instance().setUserId(uid));
    };
    d.logLogin = [](bool isNewUser) { ProductAnalyticsHelper::login(isNewUser); };
    d.cancelDashboardSearch = [] { appContainer().read(dashboardController).cancelStream(); };
    d.cancelInvitationListener = [] { appContainer().read(projectCollaborationController).cancelStreams(); };
    d.watchSupportBadge = [](const QString& uid) { appContainer().read(supportController).watchSupportUnreadBadge(uid); };
    d.cancelSupportBadge = [] { appContainer().read(supportController).cancelSupportUnreadBadgeWatch(); };
    d.watchFeedbackBadge = [](const QString& uid) { appContainer().read(feedbackController).watchFeedbackUnreadBadge(uid); };
    d.cancelFeedbackBadge = [] { appContainer().read(feedbackController).cancelFeedbackUnreadBadgeWatch(); };
    d.stopProjectSync = [] {
        ControllerProjectSync& sync = appContainer().read(projectSyncController);
        sync.stopAutoSync();
        sync.stopWatchingRemoteChanges();
    };
    d.syncUserModelFromAuth = [] { return AccountProfileSetupHelper::syncUserModelFromAuth(); };
    d.routeSignedInHome = [](QObject* context) { AccountProfileSetupHelper::routeSignedInHome(context); };
    d.loadIdeSettings = [] { return appContainer().read(ideSettingsController).hydrateFromServer(); };
    d.personalKeyChanged = [] { appContainer().read(aiAssistantController).onPersonalCursorApiKeyUpdated(); };
    d.restartAgentSidecar = [] { return CursorSidecarProcess::instance().forceRestart(); };
    d.sanitizeMessage = [](const QString& text) { return OrvaneUserCopy::sanitize(text); };

    d.navigatorContext = [] { return NavigationService::navigatorKey().currentContext(); };
    d.currentRoute = [] { return appContainer().read(navigatorController).currentRoute(); };
    d.goToAccountBannedView = [](QObject* context) { appContainer().read(navigatorController).goToAccountBannedView(context); };
    d.goToDashboardView = [](QObject* context) { appContainer().read(navigatorController).goToDashboardView(context); };
    d.goToSignInView = [](QObject* context) { appContainer().read(navigatorController).goToSignInView(context); };
    d.goToMultiAccountView = [](QObject* context) { appContainer().read(navigatorController).goToMultiAccountView(context); };
    d.showMessage = [](QObject* context, const QString& text) {
        if (const MessagePresenter& presenter = messagePresenter())
            presenter(context, text);
        else
            qInfo().noquote() << QStringLiteral("ControllerAccount: ") + text;
    };
    return d;
}
