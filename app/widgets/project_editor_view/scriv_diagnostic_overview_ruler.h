#pragma once
// A 12 px strip along the right edge of the code editor: a mark for each line
// with an error or a warning, and the band of the file that is in view. A tap
// near a mark scrolls there and puts the caret on the diagnostic. The strip
// lets pointer input through to the editor while it shows no mark.

#include "scrivel/LSP/lsp_errors.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class ScrivelController;
class ScrivelScrollController;

struct ScrivOverviewMark {
    qint64 line = 0;
    int severity = 1; // 1 error, 2 warning
    LspErrors diagnostic;
};

// The visible part of the file as fractions of the whole.
struct ScrivOverviewBand {
    double extent = 1;
    double start = 0;
    bool operator==(const ScrivOverviewBand&) const = default;
};

class ScrivDiagnosticOverviewRuler : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 12;
    static constexpr quint32 kErrorColor = 0xFFEF4444u;
    static constexpr quint32 kWarningColor = 0xFFF7951Fu;

    ScrivDiagnosticOverviewRuler(ScrivelController* controller, ScrivelScrollController* scrollController,
                                 QWidget* parent = nullptr);

    void setRelativePath(const QString& path) { m_relativePath = path; }
    const QString& relativePath() const { return m_relativePath; }

    // One mark per line, the most severe diagnostic winning (the earlier one
    // on a tie), sorted by line; information and hints are left out.
    static QList<ScrivOverviewMark> marksFor(const QList<LspErrors>& diagnostics, qint64 lineCount);
    // The mark a tap at `y` of a strip `height` high opens: the one nearest
    // to the tapped line, when within max(3 % of the lines, 2) lines.
    static std::optional<ScrivOverviewMark> markNear(const QList<ScrivOverviewMark>& marks, qint64 lineCount, double y,
                                                     double height);
    std::optional<ScrivOverviewBand> viewportFraction() const;
    const QList<ScrivOverviewMark>& marks() const { return m_marks; }
    void openMark(const ScrivOverviewMark& mark);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    qint64 lineCountSafe() const;
    void refresh();

    QPointer<ScrivelController> m_controller;
    QPointer<ScrivelScrollController> m_scroll;
    QString m_relativePath;
    QList<ScrivOverviewMark> m_marks;
};
