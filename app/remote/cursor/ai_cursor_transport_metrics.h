#pragma once
// Counts how one followed run's events arrived (live or caught up from the run
// log) and writes transport happenings as console lines and analytics events.
// Lines carry run ids, counts and reasons only; known secrets (the model key,
// the run secret) are masked should a failure text quote one.

#include <QString>
#include <QVariantMap>

#include <optional>

class AiCursorTransportMetrics {
public:
    explicit AiCursorTransportMetrics(QString runId);

    QString runId;
    qint64 startedAtMs = 0; // application clock, monotonic
    int stream = 0;
    int catchUp = 0;
    int finalSeq = 0;
    std::optional<QString> failure;

    void logSummary(bool terminal) const;
};

namespace AiCursorTransportMetricsHelper {
// The console line of a summary (without sending anything).
QString summaryLine(const AiCursorTransportMetrics& metrics, bool terminal);
void log(const AiCursorTransportMetrics& metrics, bool terminal = true);
void logCheckpointClear(const QString& chatId, const QString& reason);
void logSidecarRecycle(const QString& cause);
void logResume(const QString& outcome, const std::optional<QString>& detail = std::nullopt);
void unawaitedAnalytics(const QString& name, const QVariantMap& parameters);
// Trimmed; "none" when empty; the first 48 characters when longer.
QString shortText(const std::optional<QString>& text);
// Trimmed; the first 12 characters when longer.
QString shortId(const QString& id);
// The text with every non-empty secret setting value replaced by "***".
QString withoutSecrets(QString text);
} // namespace AiCursorTransportMetricsHelper
