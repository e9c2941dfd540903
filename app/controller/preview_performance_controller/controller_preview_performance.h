#pragma once
// The performance session of the preview run: its phase, times, build log,
// the metrics read from the log and a sample every second of the memory and
// CPU of the build's compiler processes. One session at a time; a new run
// replaces the old one. The debug controller drives it.
//
// Bursts of log lines and samples notify at most once per 16 ms (a
// coalescing timer on the application clock). Both lists keep their last 300
// entries. At most one process listing runs at a time.

#include "model/debug/debug_session_model.h"
#include "services/preview/preview_build_process_stats_helper.h"
#include "services/preview/preview_target_platform_helper.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class AppTimer;

enum class PreviewPerformancePhase { idle, preparing, building, running, failed, stopped };

struct PreviewPerformanceSample {
    QDateTime at;
    std::optional<double> memoryMb;
    std::optional<double> compileTimeMs;
    std::optional<double> requestLatencyMs;
    std::optional<double> cpuPercent;
};

// Reads the build's process tree (a `ps` listing in the program).
class PreviewBuildStatsSource {
public:
    virtual ~PreviewBuildStatsSource() = default;
    virtual QCoro::Task<std::optional<PreviewBuildProcessStats>> readTree(std::optional<QString> projectPath,
                                                                          qint64 rootPid) = 0;
};

class ControllerPreviewPerformance : public QObject {
    Q_OBJECT

public:
    static constexpr int maxEntries = 300;
    static constexpr std::chrono::seconds sampleInterval{1};
    static constexpr std::chrono::milliseconds notifyCoalescing{16};

    ControllerPreviewPerformance();
    explicit ControllerPreviewPerformance(std::shared_ptr<PreviewBuildStatsSource> stats);
    ~ControllerPreviewPerformance() override;

    void beginSession(PreviewTargetPlatform targetPlatform, const QString& projectPath,
                      const std::optional<QString>& targetDisplayLabel = std::nullopt);
    void endSession(const std::optional<QString>& errorMessage = std::nullopt);
    void reset();
    void syncDebugSession(const DebugSessionModel& session);
    void attachBuildProcess(qint64 pid);
    void appendLog(const QString& line);
    void setTargetDisplayLabel(const QString& label);
    void revealPanel();

    PreviewPerformancePhase phase() const { return m_phase; }
    PreviewTargetPlatform targetPlatform() const { return m_targetPlatform; }
    const std::optional<QString>& targetDisplayLabel() const { return m_targetDisplayLabel; }
    const std::optional<QString>& projectPath() const { return m_projectPath; }
    const std::optional<QString>& previewUrl() const { return m_previewUrl; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const std::optional<QDateTime>& startedAt() const { return m_startedAt; }
    const std::optional<QDateTime>& endedAt() const { return m_endedAt; }
    std::optional<double> compileTimeMs() const { return m_compileTimeMs; }
    std::optional<double> requestLatencyMs() const { return m_requestLatencyMs; }
    std::optional<double> memoryMb() const { return m_memoryMb; }
    std::optional<double> cpuPercent() const { return m_cpuPercent; }
    std::optional<qint64> buildPid() const { return m_buildPid; }
    int revealCount() const { return m_revealCount; }
    QList<PreviewPerformanceSample> samples() const { return m_samples; }
    QStringList logLines() const { return m_logLines; }
    std::chrono::milliseconds elapsed() const;
    // Preparing, building, running or failed.
    bool showsPreviewBuildChrome() const;
    bool isLive() const;
    QString platformLabel() const;

Q_SIGNALS:
    void changed();

private:
    void startSampler();
    void stopSampler();
    QCoro::Task<void> sample();
    void recordSample(std::optional<double> compileTimeMs);
    void deferNotify();
    void notify();

    std::shared_ptr<PreviewBuildStatsSource> m_stats;
    PreviewPerformancePhase m_phase = PreviewPerformancePhase::idle;
    PreviewTargetPlatform m_targetPlatform = PreviewTargetPlatform::chrome;
    std::optional<QString> m_targetDisplayLabel;
    std::optional<QString> m_projectPath;
    std::optional<QString> m_previewUrl;
    std::optional<QString> m_errorMessage;
    std::optional<QDateTime> m_startedAt;
    std::optional<QDateTime> m_endedAt;
    std::optional<double> m_compileTimeMs;
    std::optional<double> m_requestLatencyMs;
    std::optional<double> m_memoryMb;
    std::optional<double> m_cpuPercent;
    std::optional<qint64> m_buildPid;
    int m_revealCount = 0;
    QList<PreviewPerformanceSample> m_samples;
    QStringList m_logLines;
    std::unique_ptr<AppTimer> m_sampler;
    std::unique_ptr<AppTimer> m_notifyTimer;
    bool m_sampling = false;
};
