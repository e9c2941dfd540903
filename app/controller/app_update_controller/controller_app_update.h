#pragma once
// The application-wide self-update. It decides whether the installed version
// is below the one remote configuration requires, waits (polling every two
// seconds) while the assistant has chat turn work, drives the download and
// installation, and relaunches. It also keeps the per-installation record of
// which version's changelog the user has confirmed.
//
// Every state change is announced by changed(); a requirement check that finds
// no update required while already idle announces nothing. A failure of a run ends in
// `failed` with its user-facing text and stays there until retryAfterFailure.

#include "controller/app_update_controller/app_update_neighbours.h"
#include "services/app_update/app_update_phase.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class AppTimer;

class ControllerAppUpdate : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds aiPollInterval{2000};
    static constexpr const char* lastChangelogSeenKey = "last_changelog_seen_version";

    explicit ControllerAppUpdate(std::shared_ptr<AppUpdateNeighbours> neighbours);
    ~ControllerAppUpdate() override;

    static bool supportsAutoUpdate() { return true; }

    AppUpdatePhase phase() const { return m_phase; }
    double progress() const { return m_progress; }
    const QString& detailText() const { return m_detailText; }
    const std::optional<QString>& requiredVersion() const { return m_requiredVersion; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    bool flowActive() const { return m_flowActive; }
    bool isPollingForAi() const;
    bool configListenerAttached() const { return m_configListenerAttached; }

    void attachConfigListener();
    QCoro::Task<void> refreshUpdateRequirement();
    // Completes when the flow waits for the assistant, failed, or relaunched.
    QCoro::Task<void> startUpdateFlow();
    // Only in `failed`: back to `updateRequired` with the error cleared.
    void retryAfterFailure();

    QCoro::Task<bool> shouldShowChangelogPopup();
    QCoro::Task<void> markChangelogSeen(QString version);

    void dispose();

Q_SIGNALS:
    void changed();

private:
    void setPhase(AppUpdatePhase phase, const QString& detail = {});
    void fail(const QString& message);
    void resetToIdle();
    void startAiPoll();
    void pollAiAndContinue();
    QCoro::Task<void> runDownloadAndInstall();
    void onProgress(double fraction, const QString& detail);

    std::shared_ptr<AppUpdateNeighbours> m_neighbours;
    AppUpdatePhase m_phase = AppUpdatePhase::idle;
    double m_progress = 0.0;
    QString m_detailText;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_requiredVersion;
    bool m_flowActive = false;
    bool m_running = false;
    std::unique_ptr<AppTimer> m_aiPollTimer;
    bool m_configListenerAttached = false;
    QMetaObject::Connection m_configConnection;
};
