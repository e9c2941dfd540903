#pragma once
// The build performance tab: the preview performance session while a preview
// builds and runs. A header with the phase, the preview address, the elapsed
// time and the target; an overview strip about the sampling; eight chart
// cards; after a failure, the error message. It holds no session state: it
// reads the session whenever the session notifies, and shows what the last
// session left until the next one begins or the session is reset.

#include "controller/preview_performance_controller/controller_preview_performance.h"
#include "widgets/preview/ide_performance_sparkline_widget.h"

#include <QPointer>
#include <QWidget>

#include <chrono>

class QLabel;
class QScrollArea;
class QVBoxLayout;

class IdeBuildPerformanceViewWidget : public QWidget {
    Q_OBJECT
public:
    explicit IdeBuildPerformanceViewWidget(ControllerPreviewPerformance& session, QWidget* parent = nullptr);

    // "0.4s", "12.3s" (tenths truncated), "3m 7s".
    static QString formatElapsed(std::chrono::milliseconds elapsed);
    // Samples per whole second of the session, "1.5 /s"; "— /s" under a second.
    static QString sampleRateText(qsizetype samples, std::chrono::milliseconds elapsed);
    static QString phaseLabel(PreviewPerformancePhase phase);
    // The eight cards of the session, row by row.
    static QList<SparklineConfig> chartConfigs(const ControllerPreviewPerformance& session);

    QList<IdePerformanceSparklineWidget*> cards() const { return m_cards; }
    QString titleText() const;
    QString phaseText() const;
    QString errorText() const;
    bool showsError() const;
    QStringList overviewValues() const;

private:
    void refresh();

    QPointer<ControllerPreviewPerformance> m_session;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_urlSlot = nullptr;
    QString m_shownUrl;
    QLabel* m_elapsed = nullptr;
    QLabel* m_target = nullptr;
    class PerformancePhaseBadge* m_badge = nullptr;
    QList<QLabel*> m_overview;
    QList<IdePerformanceSparklineWidget*> m_cards;
    QWidget* m_errorBox = nullptr;
    QLabel* m_error = nullptr;
};
