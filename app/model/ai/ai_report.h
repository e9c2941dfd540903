#pragma once
// The report an agent gives of an audit or review ("orvane-report" block), and
// the lenient line-by-line grammar of its body, which may still be growing
// while the reply streams.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct AiReportScoreRow {
    QString label;
    QString score; // may be empty
    QString note;  // may be empty

    // One dash item under "scores": "label: score — note".
    static AiReportScoreRow parse(const QString& item);

    bool operator==(const AiReportScoreRow&) const = default;
};

struct AiReportSection {
    QString title; // may be empty
    QStringList lines;

    bool operator==(const AiReportSection&) const = default;
};

struct AiReport {
    QString title;
    QString verdict;
    QString score; // as written: a fraction, a grade
    QString summary;
    QList<AiReportScoreRow> scoreRows;
    QStringList findings; // findings, strengths and gaps, in line order
    QStringList recommendations;
    QList<AiReportSection> sections;

    // None for a body that is blank; an empty report for a body with text but
    // nothing recognisable.
    static std::optional<AiReport> parse(const QString& body);
    bool isEmpty() const;
    // The title trimmed, or "Report" when it is blank.
    QString displayTitle() const;

    bool operator==(const AiReport&) const = default;
};
