/*
 * Carries one update from the version check to the relaunch. refreshUpdateRequirement sets or
 * withdraws the requirement; startUpdateFlow repeats that check, then either waits for the
 * assistant on a timer or goes straight to runDownloadAndInstall, which the timer also reaches
 * once the assistant is done. m_flowActive covers the wait and the run, while m_running covers
 * just the download and relaunch. The controller may be destroyed while a task is suspended, so
 * code resuming after an await checks a QPointer before it touches members.
 */
#include "controller/app_update_controller/controller_app_update.h"

#include "infra/app_version/app_version.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>

namespace {
const QString waitingForAiDetail =
    QStringLiteral("After AI finishes we will auto-update the app. This usually takes about 2 minutes.");
}

ControllerAppUpdate::ControllerAppUpdate(std::shared_ptr<AppUpdateNeighbours> neighbours)
    : m_neighbours(std::move(neighbours))
{
}

ControllerAppUpdate::~ControllerAppUpdate()
{
    dispose();
}

bool ControllerAppUpdate::isPollingForAi() const
{
    return m_aiPollTimer && m_aiPollTimer->isActive();
}

// May run more than once, as the destructor calls it too. m_configListenerAttached stays set, so
// attachConfigListener connects nothing afterwards.
void ControllerAppUpdate::dispose()
{
    if (m_aiPollTimer)
        m_aiPollTimer->stop();
    if (m_configConnection)
        QObject::disconnect(m_configConnection);
    m_configConnection = {};
}

void ControllerAppUpdate::attachConfigListener()
{
    if (m_configListenerAttached)
        return;
    m_configListenerAttached = true;
    QPointer<ControllerAppUpdate> self = this;
    // The listener cannot await, so the refresh is handed to GuardedScope.
    m_configConnection = m_neighbours->listenToConfig(this, [self] {
        if (self)
            GuardedScope::start(self->refreshUpdateRequirement());
    });
}

QCoro::Task<void> ControllerAppUpdate::refreshUpdateRequirement()
{
    const QString current = m_neighbours->currentVersion();
    const QString required = m_neighbours->requiredVersion();
    if (AppVersion::isUpdateRequired(current, required)) {
        m_requiredVersion = required;
        // A download, installation, relaunch or failure keeps its phase when the configuration
        // changes; just the phases before a download move to updateRequired.
        if (m_phase == AppUpdatePhase::idle || m_phase == AppUpdatePhase::updateRequired
            || m_phase == AppUpdatePhase::waitingForAi)
            setPhase(AppUpdatePhase::updateRequired);
        // Needed for the phases left alone above, where a new required version would otherwise go
        // unannounced.
        Q_EMIT changed();
    } else {
        resetToIdle();
    }
    co_return;
}

QCoro::Task<void> ControllerAppUpdate::startUpdateFlow()
{
    // An active flow blocks a second start, except in updateRequired or failed, from which the
    // user may start again.
    if (m_flowActive && m_phase != AppUpdatePhase::updateRequired && m_phase != AppUpdatePhase::failed)
        co_return;
    QPointer<ControllerAppUpdate> self = this;
    auto refreshing = refreshUpdateRequirement();
    co_await refreshing;
    // Idle after the refresh means that no update is required, so there is nothing to start.
    if (!self || m_phase == AppUpdatePhase::idle)
        co_return;
    m_flowActive = true;
    m_errorMessage.reset();
    // Installing ends in a relaunch, which would cut off a running chat turn. The task completes
    // here with m_flowActive still set, and the poll carries the flow on.
    if (m_neighbours->hasPendingChatTurnWork()) {
        setPhase(AppUpdatePhase::waitingForAi, waitingForAiDetail);
        startAiPoll();
        co_return;
    }
    auto running = runDownloadAndInstall();
    co_await running;
}

// Starts no download itself; startUpdateFlow has to be called again.
void ControllerAppUpdate::retryAfterFailure()
{
    if (m_phase != AppUpdatePhase::failed)
        return;
    m_errorMessage.reset();
    m_flowActive = false;
    m_phase = AppUpdatePhase::updateRequired;
    Q_EMIT changed();
}

void ControllerAppUpdate::setPhase(AppUpdatePhase phase, const QString& detail)
{
    m_phase = phase;
    // An empty detail keeps the text already shown; updateRequired falls back to a default when
    // there is none.
    if (!detail.isEmpty())
        m_detailText = detail;
    if (phase == AppUpdatePhase::updateRequired && m_detailText.isEmpty())
        m_detailText = QStringLiteral("Update required");
    Q_EMIT changed();
}

void ControllerAppUpdate::fail(const QString& message)
{
    // Set before setPhase, whose changed() lets listeners read the message at once.
    m_errorMessage = message;
    setPhase(AppUpdatePhase::failed, message);
    m_flowActive = false;
}

void ControllerAppUpdate::resetToIdle()
{
    // Ends a wait for the assistant, so that a withdrawn requirement cannot lead to a download.
    if (m_aiPollTimer)
        m_aiPollTimer->stop();
    // Screens that show the update (its dialog) must learn that it was
    // withdrawn; a check that finds nothing to do stays silent.
    const bool wasIdle = m_phase == AppUpdatePhase::idle && !m_requiredVersion;
    m_phase = AppUpdatePhase::idle;
    m_progress = 0.0;
    m_detailText.clear();
    m_errorMessage.reset();
    m_requiredVersion.reset();
    m_flowActive = false;
    if (!wasIdle)
        Q_EMIT changed();
}

void ControllerAppUpdate::startAiPoll()
{
    if (!m_aiPollTimer)
        m_aiPollTimer = AppClock::instance().createTimer();
    // The timer is created once and reused; stopping it first leaves a single schedule. The first
    // check comes 2000 ms after the start, not at once.
    m_aiPollTimer->stop();
    QPointer<ControllerAppUpdate> self = this;
    m_aiPollTimer->start(aiPollInterval, true, [self] {
        if (self)
            self->pollAiAndContinue();
    });
}

void ControllerAppUpdate::pollAiAndContinue()
{
    if (m_phase != AppUpdatePhase::waitingForAi)
        return;
    // The timer keeps ticking, so the next tick asks again.
    if (m_neighbours->hasPendingChatTurnWork())
        return;
    // Stopped before the download begins, so no further tick arrives during it.
    m_aiPollTimer->stop();
    GuardedScope::start(runDownloadAndInstall());
}

QCoro::Task<void> ControllerAppUpdate::runDownloadAndInstall()
{
    // resetToIdle can clear m_flowActive during a download, so this separate flag is what keeps a
    // second download from starting beside the first.
    if (m_running)
        co_return;
    const QString link = m_neighbours->downloadUrl().trimmed();
    if (link.isEmpty()) {
        fail(QStringLiteral("No download URL is configured for this platform."));
        co_return;
    }
    m_running = true;
    QPointer<ControllerAppUpdate> self = this;
    // A copy of its own keeps the neighbours alive through the download, even if the controller is
    // destroyed meanwhile.
    std::shared_ptr<AppUpdateNeighbours> neighbours = m_neighbours;
    m_phase = AppUpdatePhase::downloading;
    m_detailText = QStringLiteral("Preparing download…");
    m_progress = 0.0;
    Q_EMIT changed();
    QString failure;
    try {
        auto installing = neighbours->downloadAndInstall(link, neighbours->downloadSha256(),
                                                         neighbours->downloadSize(),
                                                         [self](double fraction, const QString& detail) {
                                                             if (self)
                                                                 self->onProgress(fraction, detail);
                                                         });
        co_await installing;
        if (!self)
            co_return;
        // Announced before relaunchApp, which ends the program when it succeeds. If it throws, the
        // catch blocks below turn the run into a failure.
        setPhase(AppUpdatePhase::relaunching, QStringLiteral("Restarting Orvane Rezidez…"));
        neighbours->relaunchApp();
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("ControllerAppUpdate: ") + QString::fromStdString(error.what());
        failure = appUpdateUserFacingError(error);
    } catch (...) {
        qWarning().noquote() << QStringLiteral("ControllerAppUpdate: unknown failure");
        failure = QStringLiteral("The update failed.");
    }
    if (!self)
        co_return;
    // Cleared before fail announces the failure, so a retry begun from that signal is not turned
    // away.
    m_running = false;
    if (!failure.isEmpty())
        fail(failure);
}

void ControllerAppUpdate::onProgress(double fraction, const QString& detail)
{
    m_progress = std::clamp(fraction, 0.0, 1.0);
    m_detailText = detail;
    // The phase follows the fraction: 0.84 is downloading and 0.85 installing. A report of 1.2 is
    // stored as 1.0 and also counts as installing.
    if (fraction >= 0.85) {
        if (m_phase != AppUpdatePhase::installing && m_phase != AppUpdatePhase::relaunching)
            m_phase = AppUpdatePhase::installing;
    } else if (m_phase != AppUpdatePhase::downloading) {
        m_phase = AppUpdatePhase::downloading;
    }
    m_neighbours->markOnlineFromTraffic();
    Q_EMIT changed();
}

QCoro::Task<bool> ControllerAppUpdate::shouldShowChangelogPopup()
{
    const QString current = m_neighbours->currentVersion();
    const std::optional<QString> seen = m_neighbours->lastChangelogSeenVersion();
    // An installation without a record counts as not having seen the changelog.
    if (!seen)
        co_return true;
    // Tests for difference, not order, so going back to an older version shows the popup too.
    // Surrounding spaces do not matter: " 1.2.0 " equals "1.2.0".
    co_return seen->trimmed() != current.trimmed();
}

QCoro::Task<void> ControllerAppUpdate::markChangelogSeen(QString version)
{
    m_neighbours->setLastChangelogSeenVersion(version.trimmed());
    co_return;
}
