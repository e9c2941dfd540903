#pragma once
// The structured results an assistant message can carry besides its prose:
// the report (a compact card, and the full report in a dialog), the design
// brief, the critic's review findings, and the diff header's small badge.

#include "model/ai/ai_design_brief.h"
#include "model/ai/ai_report.h"
#include "services/ai/core/ai_turn_plan.h"

#include <QWidget>

class OrvaneModalRoute;

class AiReportScoreChip : public QWidget {
    Q_OBJECT
public:
    explicit AiReportScoreChip(const AiReportScoreRow& row, QWidget* parent = nullptr);

    static QString chipText(const AiReportScoreRow& row);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(class QPaintEvent* event) override;

private:
    QFont chipFont() const;

    QString m_text;
};

class AiReportWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxChips = 4;
    static constexpr double dialogWidth = 640;
    static constexpr double dialogMaxHeight = 720;

    explicit AiReportWidget(AiReport report, QWidget* parent = nullptr);

    // The line under the chips: "3 recommendations"; empty with none.
    static QString recommendationCountText(qsizetype count);
    // The full report in the kit's dialog; null when it could not open.
    static OrvaneModalRoute* openFullReport(QWidget* context, const AiReport& report);

    QList<AiReportScoreChip*> chips() const;
    void pressOpen();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The title, verdict and summary at the kit's sizes of the moment.
    void applyTextSizes();

    AiReport m_report;
    class AiWorkLogText* m_title = nullptr;
    class AiWorkLogText* m_verdict = nullptr;
    class AiWorkLogText* m_summary = nullptr;
};

// The full report: titled blocks for verdict, summary, scorecard, findings,
// each section with lines, and recommendations.
class AiReportBodyWidget : public QWidget {
    Q_OBJECT
public:
    explicit AiReportBodyWidget(const AiReport& report, QWidget* parent = nullptr);

    // The block titles shown, in order.
    QStringList blockTitles() const { return m_titles; }

private:
    QStringList m_titles;
};

class AiDesignBriefWidget : public QWidget {
    Q_OBJECT
public:
    explicit AiDesignBriefWidget(const AiDesignBrief& brief, QWidget* parent = nullptr);

    // The keys shown, in order.
    QStringList shownKeys() const { return m_keys; }

private:
    QStringList m_keys;
};

class AiCriticFindingsCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxIssues = 6;

    explicit AiCriticFindingsCard(const AiTurnCriticResult& result, QWidget* parent = nullptr);

    static QString issueText(const AiTurnCriticIssue& issue);
    QStringList shownIssues() const { return m_issues; }

private:
    QStringList m_issues;
};

// The small label badge of a file diff's header ("New file").
class AiMetaBadge : public QWidget {
    Q_OBJECT
public:
    explicit AiMetaBadge(const QString& label, QWidget* parent = nullptr);
};
