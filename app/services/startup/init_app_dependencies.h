#pragma once
// What a start-up run needs of the rest of the application, grouped by the
// neighbour each part stands for. The running application's implementations
// read its controllers (controller/startup_controller); tests use the fakes of
// tests/support/startup_fakes.h.

#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

class QObject;

// The connection: its watch, the internet check and the network clock.
class StartUpNetwork {
public:
    virtual ~StartUpNetwork() = default;
    virtual QCoro::Task<void> initConnectivity() = 0;
    virtual QCoro::Task<bool> checkInternetConnection() = 0;
    virtual bool isConnected() = 0;
    // The network clock; throws when it does not answer.
    virtual QCoro::Task<QDateTime> networkNowUtc() = 0;
};

// The signed-in user.
class StartUpAccount {
public:
    virtual ~StartUpAccount() = default;
    // Restores the sign-in of the last run; what the restore writes waits for
    // `beforeWrites` first (the held profile is restored before the call ends).
    virtual QCoro::Task<void> initSignIn(std::function<QCoro::Task<void>()> beforeWrites) = 0;
    // Whether the last run left a signed-in account to restore; known once
    // initSignIn has begun, long before the restore ends.
    virtual bool hasSignInToRestore() = 0;
    virtual bool isUserSignedIn() = 0;
    // Starts the new session: once `beforeListening` completes its id is
    // written and its listeners begin.
    virtual QCoro::Task<void> initSession(std::function<QCoro::Task<void>()> beforeListening) = 0;
    // Brings the held profile in line with the signed-in identity at once,
    // before the call returns (all the route reads of it); its save waits for
    // `beforeSave` first. Completes once saved; throws when the save fails.
    virtual QCoro::Task<void> syncUserModelFromAuth(std::function<QCoro::Task<void>()> beforeSave) = 0;
};

// The remote configuration and what it decides.
class StartUpConfig {
public:
    virtual ~StartUpConfig() = default;
    virtual QCoro::Task<void> initConfig() = 0;
    virtual bool isMaintenance() = 0;
    // Whether the installed version is older than the configuration allows.
    virtual QCoro::Task<bool> shouldUpdate() = 0;
};

// The features a run warms up or loads on its way.
class StartUpFeatures {
public:
    virtual ~StartUpFeatures() = default;
    virtual void checkAppLifeCycle() = 0;
    virtual QCoro::Task<void> warmupEditor() = 0;
    // Readies what the signed-in home's first frame lays out, while the
    // session is restored.
    virtual void prepareSignedInHome() = 0;
    // Readies what the sign-in screen's first frame lays out, while a start
    // with no session to restore checks its connection and configuration.
    virtual void prepareSignIn() = 0;
    virtual void reconcileAiRuntime() = 0;
    // What a start writes, or walks, in the background once its first screen
    // is drawn.
    virtual void beginBackgroundWrites() = 0;
    virtual QCoro::Task<void> hydrateIdeSettings() = 0;
    virtual void loadProjects() = 0;
};

// The start view: its intro and its progress bar.
class StartUpView {
public:
    virtual ~StartUpView() = default;
    virtual bool isVideoFinished() = 0;
    // 0 to 1.
    virtual void setLoadingValue(double value) = 0;
};

// The screens a run routes to; each replaces the whole stack.
class StartUpNavigation {
public:
    virtual ~StartUpNavigation() = default;
    virtual QString currentRoute() = 0;
    virtual void goToOldAppVersionView(QObject* context) = 0;
    virtual void goToMaintenanceView(QObject* context) = 0;
    virtual void goToSignInView(QObject* context) = 0;
    // The banned screen, the profile wizard or the dashboard.
    virtual void routeSignedInHome(QObject* context) = 0;
    // Completes once the window of `context` has drawn the screen just routed
    // to (or has waited long enough for a window that draws nothing).
    virtual QCoro::Task<void> routedScreenDrawn(QObject* context) = 0;
};
