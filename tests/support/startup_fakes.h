#pragma once
// Fakes of the start-up's interfaces (init_app_dependencies.h). The work a run
// starts together (connectivity, sign-in, editor warm-up) waits for the test
// to complete it; the rest answers at once from flags and records into counts
// or into a shared list of steps. The start view and the navigation forward to
// the test's own controllers.

#include "controller/first_view_controller/controller_first_view.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "infra/clock/app_clock.h"
#include "services/startup/init_app_dependencies.h"
#include "support/pending_result.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace startup_test {

class FakeStartUpNetwork final : public StartUpNetwork {
public:
    PendingVoid connectivity;
    // Answers both the internet check and isConnected().
    bool online = true;
    // When set, the internet check waits for it instead of answering `online`.
    PendingResult<bool>* internetGate = nullptr;
    int internetChecks = 0;
    // The network clock runs this far behind the application clock.
    qint64 skewSeconds = 0;
    bool clockFails = false;
    // When set, the network clock waits for it.
    PendingVoid* clockGate = nullptr;

    QCoro::Task<void> initConnectivity() override { return connectivity.get(); }
    QCoro::Task<bool> checkInternetConnection() override
    {
        ++internetChecks;
        if (internetGate) {
            auto internetGateTask = internetGate->get();
            co_return co_await internetGateTask;
        }
        co_return online;
    }
    bool isConnected() override { return online; }
    QCoro::Task<QDateTime> networkNowUtc() override
    {
        if (clockGate) {
            auto clockGateTask = clockGate->get();
            co_await clockGateTask;
        }
        if (clockFails)
            throw std::runtime_error("lookup failed");
        co_return AppClock::instance().nowUtc().addSecs(-skewSeconds);
    }
};

// Records "session" and "profile sync" into the steps.
class FakeStartUpAccount final : public StartUpAccount {
public:
    explicit FakeStartUpAccount(QStringList& steps) : m_steps(steps) {}

    PendingVoid signIn;
    // The sign-in throws "auth exploded" once completed.
    bool signInFails = false;
    bool signedIn = false;
    // The profile's save throws "save exploded" once it may begin.
    bool profileSaveFails = false;

    // The gate the restore's writes waited for.
    std::function<QCoro::Task<void>()> restoreWritesGate;
    QCoro::Task<void> initSignIn(std::function<QCoro::Task<void>()> beforeWrites) override
    {
        restoreWritesGate = std::move(beforeWrites);
        auto getTask = signIn.get();
        co_await getTask;
        if (signInFails)
            throw std::runtime_error("auth exploded");
    }
    bool hasSignInToRestore() override { return signedIn; }
    bool isUserSignedIn() override { return signedIn; }
    // "session" when the id is written, "listening" once the listeners may begin.
    QCoro::Task<void> initSession(std::function<QCoro::Task<void>()> beforeListening) override
    {
        m_steps << QStringLiteral("session");
        m_listening.emplace(listenAfter(beforeListening()));
        co_return;
    }
    // "profile sync" when the held profile changes, "profile saved" once the
    // save it waits for is done.
    QCoro::Task<void> syncUserModelFromAuth(std::function<QCoro::Task<void>()> beforeSave) override
    {
        m_steps << QStringLiteral("profile sync");
        if (beforeSave) {
            auto waiting = beforeSave();
            co_await waiting;
        }
        if (profileSaveFails)
            throw std::runtime_error("save exploded");
        m_steps << QStringLiteral("profile saved");
    }

private:
    QCoro::Task<void> listenAfter(QCoro::Task<void> gate)
    {
        co_await gate;
        m_steps << QStringLiteral("listening");
    }

    QStringList& m_steps;
    std::optional<QCoro::Task<void>> m_listening;
};

class FakeStartUpConfig final : public StartUpConfig {
public:
    bool maintenance = false;
    bool updateRequired = false;
    int configLoads = 0;

    QCoro::Task<void> initConfig() override
    {
        ++configLoads;
        co_return;
    }
    bool isMaintenance() override { return maintenance; }
    QCoro::Task<bool> shouldUpdate() override { co_return updateRequired; }
};

// Records "ide settings" and "projects" into the steps.
class FakeStartUpFeatures final : public StartUpFeatures {
public:
    explicit FakeStartUpFeatures(QStringList& steps) : m_steps(steps) {}

    PendingVoid warmup;
    int lifecycleChecks = 0;
    int reconciles = 0;
    int backgroundWrites = 0;
    int homePreparations = 0;
    int signInPreparations = 0;

    void checkAppLifeCycle() override { ++lifecycleChecks; }
    QCoro::Task<void> warmupEditor() override { return warmup.get(); }
    void prepareSignedInHome() override { ++homePreparations; }
    void prepareSignIn() override { ++signInPreparations; }
    void reconcileAiRuntime() override { ++reconciles; }
    void beginBackgroundWrites() override { ++backgroundWrites; }
    QCoro::Task<void> hydrateIdeSettings() override
    {
        m_steps << QStringLiteral("ide settings");
        co_return;
    }
    void loadProjects() override { m_steps << QStringLiteral("projects"); }

private:
    QStringList& m_steps;
};

class ControllerStartUpView final : public StartUpView {
public:
    explicit ControllerStartUpView(ControllerFirstView& firstView) : m_firstView(firstView) {}

    bool isVideoFinished() override { return m_firstView.isVideoFinished(); }
    void setLoadingValue(double value) override { m_firstView.setLoadingValue(value); }

private:
    ControllerFirstView& m_firstView;
};

// The signed-in home is the navigator's dashboard, which itself turns banned
// users and unfinished profiles away.
class NavigatorStartUpNavigation final : public StartUpNavigation {
public:
    explicit NavigatorStartUpNavigation(ControllerNavigator& navigator) : m_navigator(navigator) {}

    QString currentRoute() override { return m_navigator.currentRoute(); }
    void goToOldAppVersionView(QObject* context) override { m_navigator.goToOldAppVersionView(context); }
    void goToMaintenanceView(QObject* context) override { m_navigator.goToMaintenanceView(context); }
    void goToSignInView(QObject* context) override { m_navigator.goToSignInView(context); }
    void routeSignedInHome(QObject* context) override { m_navigator.goToDashboardView(context); }
    // When set, the routed screen is drawn once the test completes it.
    PendingVoid* drawnGate = nullptr;
    QCoro::Task<void> routedScreenDrawn(QObject*) override
    {
        if (drawnGate) {
            auto drawnGateTask = drawnGate->get();
            co_await drawnGateTask;
        }
    }

private:
    ControllerNavigator& m_navigator;
};

} // namespace startup_test
