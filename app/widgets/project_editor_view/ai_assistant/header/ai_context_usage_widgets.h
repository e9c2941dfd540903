#pragma once
// How full the selected chat's context window is: the segmented bar (one
// stretch per kind of content, widths by tokens), the context usage panel
// (percent, used and available tokens, one row per kind, the last run's
// billed usage, compaction notes, "Include all"), the usage chip and the row
// under the chat header that holds it beside the codebase index chip.

#include "services/ai/context/conversation_context_helper.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_context_usage_source.h"

#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

namespace AiContextUsageTexts {
// "42% · ~12.3K / 128K"
QString chipLabel(const AiContextUsageChip& chip);
// Warning colour from 85 % or when the report says it is near its limit.
bool chipWarns(const std::optional<AiContextUsageReport>& report, int percent);
// The rows of the panel: the fixed order, without hidden ids and an empty draft.
QList<AiContextSegment> panelRows(const AiContextUsageReport& report, const QSet<QString>& hidden);
// The stretches of the bar: largest first, without hidden ids.
QList<AiContextSegment> barStretches(const AiContextUsageReport& report, const QSet<QString>& hidden);
// The panel's used-token figure: the billed context tokens, capped at a limit of 1 or more.
int usedTokens(const AiContextUsageReport& report);
} // namespace AiContextUsageTexts

class AiContextSegmentedBar : public QWidget {
    Q_OBJECT
public:
    static constexpr double barHeight = 8.0;
    static constexpr double verticalInset = 4.0;
    static double hoverGapFor() { return 2.4; }

    AiContextSegmentedBar(const AiContextUsageReport& report, const QSet<QString>& hidden, QWidget* parent = nullptr);
    void setGap(double gap);
    double gap() const { return m_gap; }
    void setInteractive(bool interactive);
    bool isInteractive() const { return m_interactive; }
    const QList<AiContextSegment>& stretches() const { return m_stretches; }
    bool isEmptyTrack() const { return m_stretches.isEmpty(); }
    // The stretch boxes, left to right, for the current width.
    QList<QRectF> stretchBoxes() const;
    // The tooltip at a point ("Context usage: " and the label), empty outside a stretch.
    QString tooltipAt(const QPointF& point) const;

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QList<AiContextSegment> m_stretches;
    double m_gap = 0.0;
    bool m_interactive = false;
};

// The panel's bar: split with tooltips while the pointer is over it.
class AiInteractiveContextSegmentedBar : public QWidget {
    Q_OBJECT
public:
    AiInteractiveContextSegmentedBar(const AiContextUsageReport& report, const QSet<QString>& hidden,
                                     QWidget* parent = nullptr);
    AiContextSegmentedBar* bar() const { return m_bar; }
    void setHovered(bool hovered);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    AiContextSegmentedBar* m_bar;
};

class AiContextUsagePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 300;
    static constexpr int panelMaxHeight = 460;

    AiContextUsagePanel(const AiContextUsageReport& report, int excludedCount, const QSet<QString>& hidden,
                        std::function<void()> onClose, std::function<void()> onIncludeAll, QWidget* parent = nullptr);
    // Every text the panel shows, top to bottom (for checks).
    QStringList texts() const;
    QWidget* includeAllButton() const { return m_includeAll; }
    AiInteractiveContextSegmentedBar* bar() const { return m_bar; }

private:
    QWidget* m_includeAll = nullptr;
    AiInteractiveContextSegmentedBar* m_bar = nullptr;
};

// The chip: a bar (segmented with a report, plain without) and the label.
class AiContextUsageBarChip : public QWidget {
    Q_OBJECT
public:
    AiContextUsageBarChip(QWidget* parent = nullptr);
    void setValues(const std::optional<AiContextUsageReport>& report, int percent, const QString& label,
                   const QSet<QString>& hidden);
    QString label() const { return m_label; }
    bool warns() const { return m_warns; }
    AiContextSegmentedBar* segmentedBar() const { return m_segmented; }
    bool isHovered() const { return m_hovered; }
    std::function<void()> onOpen;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    std::optional<AiContextUsageReport> m_report;
    int m_percent = 0;
    QString m_label;
    bool m_warns = false;
    bool m_hovered = false;
    AiContextSegmentedBar* m_segmented = nullptr;
};

class AiCodebaseIndexChip;

// The row under the header: the usage chip and the index chip, a divider and,
// when older messages fell out of the window, a line saying how many.
class AiUsageChipHeaderSection : public QWidget {
    Q_OBJECT
public:
    static inline const QString droppedSuffix = QStringLiteral(" older message(s) outside context window");

    AiUsageChipHeaderSection(AiContextUsageSource& usage, AiCodebaseIndexSource& index, QWidget* parent = nullptr);
    AiContextUsageBarChip* usageChip() const { return m_chip; }
    AiCodebaseIndexChip* indexChip() const { return m_indexChip; }
    // The dropped-messages line, empty when hidden.
    QString droppedLine() const;
    void refresh();
    QCoro::Task<void> openUsagePanel();

private:
    AiContextUsageSource& m_usage;
    AiContextUsageBarChip* m_chip;
    AiCodebaseIndexChip* m_indexChip;
    class QLabel* m_dropped;
};
