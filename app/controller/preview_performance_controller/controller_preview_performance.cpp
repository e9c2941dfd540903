/*
 * Follows one preview run from start to end and turns its log lines, debug session states and
 * process readings into a phase, current metrics and a bounded list of samples. Starting a session
 * clears the previous one and starts a repeating timer; the build's process id arrives later, and
 * until then samples hold no memory or CPU values. Log lines update the metrics between ticks, and
 * a compile time adds a sample at once. Frequent updates share a delayed change signal, while
 * session steps signal directly.
 */
#include "controller/preview_performance_controller/controller_preview_performance.h"

#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "services/preview/preview_performance_log_parser.h"

#include <QPointer>
#include <QRegularExpression>

namespace {

class PsBuildStatsSource final : public PreviewBuildStatsSource {
public:
    QCoro::Task<std::optional<PreviewBuildProcessStats>> readTree(std::optional<QString> projectPath,
                                                                  qint64 rootPid) override
    {
        auto reading = PreviewBuildProcessStatsHelper::readTree(std::move(projectPath), rootPid);
        co_return co_await reading;
    }
};

QDateTime now()
{
    // Takes the time from the same application clock that creates the timers, so that sample times
    // and ticks agree.
    return AppClock::instance().nowUtc().toLocalTime();
}

// Text of blanks only counts as none, so a label of "  " lets the platform's own name show
// instead.
std::optional<QString> trimmedOrNone(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text->trimmed();
}

void keepLast(auto& list, int count)
{
    // Drops the oldest entries from the front: with 301 entries and a limit of 300, one goes.
    if (list.size() > count)
        list.remove(0, list.size() - count);
}

} // namespace

ControllerPreviewPerformance::ControllerPreviewPerformance()
    : ControllerPreviewPerformance(std::make_shared<PsBuildStatsSource>())
{
}

ControllerPreviewPerformance::ControllerPreviewPerformance(std::shared_ptr<PreviewBuildStatsSource> stats)
    : m_stats(std::move(stats))
{
}

ControllerPreviewPerformance::~ControllerPreviewPerformance()
{
    stopSampler();
    if (m_notifyTimer)
        m_notifyTimer->stop();
}

void ControllerPreviewPerformance::beginSession(PreviewTargetPlatform targetPlatform, const QString& projectPath,
                                                const std::optional<QString>& targetDisplayLabel)
{
    // Comes first because it also forgets the old run's process id; the new id must therefore be
    // attached after the session has begun.
    stopSampler();
    m_samples.clear();
    m_logLines.clear();
    m_targetPlatform = targetPlatform;
    m_targetDisplayLabel = trimmedOrNone(targetDisplayLabel);
    m_previewUrl.reset();
    m_errorMessage.reset();
    m_startedAt = now();
    m_endedAt.reset();
    m_phase = PreviewPerformancePhase::preparing;
    m_compileTimeMs.reset();
    m_requestLatencyMs.reset();
    m_memoryMb.reset();
    m_cpuPercent.reset();
    m_buildPid.reset();
    m_projectPath = trimmedOrNone(projectPath);
    startSampler();
    revealPanel();
    notify();
}

void ControllerPreviewPerformance::endSession(const std::optional<QString>& errorMessage)
{
    // Fixing the end time freezes the elapsed time, which otherwise runs on to the present.
    m_endedAt = now();
    if (errorMessage) {
        m_phase = PreviewPerformancePhase::failed;
        m_errorMessage = errorMessage;
        revealPanel();
    } else if (m_phase != PreviewPerformancePhase::failed) {
        // A failure already recorded is kept, so ending a failed run without a message does not
        // show it as merely stopped.
        m_phase = PreviewPerformancePhase::stopped;
    }
    stopSampler();
    notify();
}

void ControllerPreviewPerformance::reset()
{
    stopSampler();
    m_phase = PreviewPerformancePhase::idle;
    m_startedAt.reset();
    m_endedAt.reset();
    m_previewUrl.reset();
    m_errorMessage.reset();
    m_targetDisplayLabel.reset();
    m_compileTimeMs.reset();
    m_requestLatencyMs.reset();
    m_memoryMb.reset();
    m_cpuPercent.reset();
    m_buildPid.reset();
    m_projectPath.reset();
    m_samples.clear();
    m_logLines.clear();
    notify();
}

void ControllerPreviewPerformance::syncDebugSession(const DebugSessionModel& session)
{
    // A session without an address leaves the known one in place, which may have come from the
    // log.
    if (session.previewUrl)
        m_previewUrl = session.previewUrl;
    switch (session.state) {
    case DebugSessionState::idle:
    case DebugSessionState::paused:
        break;
    case DebugSessionState::starting:
        m_phase = PreviewPerformancePhase::preparing;
        break;
    case DebugSessionState::running:
        m_phase = PreviewPerformancePhase::running;
        break;
    case DebugSessionState::stopped:
        if (m_phase != PreviewPerformancePhase::failed)
            m_phase = PreviewPerformancePhase::stopped;
        // The first end time wins: a stop reported after the session was ended does not lengthen
        // the elapsed time.
        if (!m_endedAt)
            m_endedAt = now();
        stopSampler();
        break;
    case DebugSessionState::failed:
        m_phase = PreviewPerformancePhase::failed;
        m_errorMessage = session.errorMessage;
        if (!m_endedAt)
            m_endedAt = now();
        stopSampler();
        revealPanel();
        break;
    }
    notify();
}

void ControllerPreviewPerformance::attachBuildProcess(qint64 pid)
{
    // Ignores ids that cannot name a process, and a repeated id, which would only start another
    // reading.
    if (pid <= 0 || m_buildPid == pid)
        return;
    m_buildPid = pid;
    // Reads at once instead of waiting up to a second for the next tick; if a reading is already
    // running, this one is dropped and the next tick takes the new id.
    GuardedScope::start(sample());
    notify();
}

void ControllerPreviewPerformance::appendLog(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return;
    m_logLines.append(trimmed);
    keepLast(m_logLines, maxEntries);
    if (const std::optional<double> compile = PreviewPerformanceLogParser::compileTimeMs(trimmed)) {
        m_compileTimeMs = compile;
        // A recompile during a running preview must not bring the phase back to building.
        if (m_phase != PreviewPerformancePhase::running)
            m_phase = PreviewPerformancePhase::building;
        // Adds a point right away, so the compile time is in the series without waiting for the
        // timer.
        recordSample(compile);
    }
    if (const std::optional<double> latency = PreviewPerformanceLogParser::requestLatencyMs(trimmed)) {
        m_requestLatencyMs = latency;
        // Served requests show that the preview is up, but only a run still being prepared or
        // built advances; a late line does not revive a stopped or failed one. A line with both
        // times takes a preparing run through building to running.
        if (m_phase == PreviewPerformancePhase::preparing || m_phase == PreviewPerformancePhase::building)
            m_phase = PreviewPerformancePhase::running;
    }
    if (PreviewPerformanceLogParser::indicatesReady(trimmed))
        m_phase = PreviewPerformancePhase::running;
    if (!m_previewUrl && trimmed.toLower().contains(QLatin1String("debug ready at"))) {
        static const QRegularExpression address(QStringLiteral("https?://\\S+"));
        const QRegularExpressionMatch match = address.match(trimmed);
        if (match.hasMatch())
            m_previewUrl = match.captured(0);
    }
    deferNotify();
}

void ControllerPreviewPerformance::setTargetDisplayLabel(const QString& label)
{
    const QString trimmed = label.trimmed();
    if (trimmed.isEmpty())
        return;
    m_targetDisplayLabel = trimmed;
    notify();
}

void ControllerPreviewPerformance::revealPanel()
{
    // The counter only grows, even across sessions, so an observer can tell a new request to show
    // the panel from one it has already handled.
    ++m_revealCount;
    notify();
}

std::chrono::milliseconds ControllerPreviewPerformance::elapsed() const
{
    if (!m_startedAt)
        return {};
    // An open session is measured up to now and a closed one up to its end; before any start the
    // result is zero.
    const QDateTime end = m_endedAt ? *m_endedAt : now();
    return std::chrono::milliseconds(m_startedAt->msecsTo(end));
}

bool ControllerPreviewPerformance::showsPreviewBuildChrome() const
{
    return m_phase == PreviewPerformancePhase::preparing || m_phase == PreviewPerformancePhase::building
           || m_phase == PreviewPerformancePhase::running || m_phase == PreviewPerformancePhase::failed;
}

bool ControllerPreviewPerformance::isLive() const
{
    return m_phase == PreviewPerformancePhase::preparing || m_phase == PreviewPerformancePhase::building
           || m_phase == PreviewPerformancePhase::running;
}

QString ControllerPreviewPerformance::platformLabel() const
{
    return m_targetDisplayLabel ? *m_targetDisplayLabel : PreviewTargetPlatformHelper::displayName(m_targetPlatform);
}

void ControllerPreviewPerformance::startSampler()
{
    m_sampler = AppClock::instance().createTimer();
    const QPointer<ControllerPreviewPerformance> self(this);
    m_sampler->start(sampleInterval, true, [self] {
        if (self)
            GuardedScope::start(self->sample());
    });
}

// Also drops the process id, so a later sample cannot read a process of the finished run. Calling
// it without a sampler is harmless, which lets each session start begin with it.
void ControllerPreviewPerformance::stopSampler()
{
    if (m_sampler)
        m_sampler->stop();
    m_sampler.reset();
    m_buildPid.reset();
}

QCoro::Task<void> ControllerPreviewPerformance::sample()
{
    // A listing can outlast the one-second interval; ticks that arrive meanwhile are skipped
    // rather than queued.
    if (m_sampling)
        co_return;
    m_sampling = true;
    const QPointer<ControllerPreviewPerformance> self(this);
    // Held by the coroutine itself, so the source outlives the controller if that is destroyed
    // during the reading.
    const std::shared_ptr<PreviewBuildStatsSource> stats = m_stats;
    std::optional<PreviewBuildProcessStats> read;
    bool hasPid = m_buildPid && *m_buildPid >= 1;
    if (hasPid) {
        try {
            auto reading = stats->readTree(m_projectPath, *m_buildPid);
            read = co_await reading;
        } catch (...) {
            // A failed reading counts as no reading. Catching it here also lets the flag below be
            // cleared; otherwise no further sample would run.
            read.reset();
        }
        if (!self)
            co_return;
    }
    // Without a reading the old values are cleared rather than repeated, so the series shows a gap
    // instead of a stale level.
    m_memoryMb = read ? std::optional<double>(read->memoryMb) : std::nullopt;
    m_cpuPercent = read ? read->cpuPercent : std::nullopt;
    recordSample(std::nullopt);
    if (showsPreviewBuildChrome())
        deferNotify();
    m_sampling = false;
}

void ControllerPreviewPerformance::recordSample(std::optional<double> compileTimeMs)
{
    // Compile time and latency carry forward: after a compile of 1200 ms, later ticks record 1200
    // until another compile is logged.
    m_samples.append(PreviewPerformanceSample{now(), m_memoryMb, compileTimeMs ? compileTimeMs : m_compileTimeMs,
                                              m_requestLatencyMs, m_cpuPercent});
    keepLast(m_samples, maxEntries);
}

void ControllerPreviewPerformance::deferNotify()
{
    // A pending signal covers this change too, and its delay is not extended. Changes at 0, 5 and
    // 12 ms give one signal at about 16 ms, so a steady stream of lines cannot hold it back.
    if (m_notifyTimer && m_notifyTimer->isActive())
        return;
    if (!m_notifyTimer)
        m_notifyTimer = AppClock::instance().createTimer();
    const QPointer<ControllerPreviewPerformance> self(this);
    m_notifyTimer->start(notifyCoalescing, false, [self] {
        if (self)
            self->notify();
    });
}

void ControllerPreviewPerformance::notify()
{
    Q_EMIT changed();
}
