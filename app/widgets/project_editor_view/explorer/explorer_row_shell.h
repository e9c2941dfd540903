#pragma once
// The look shared by every explorer row: a 26-px line with the leading
// chevron and icons, a 6-px gap and the label. Selected rows get the raised
// panel fill and a 2-px orange bar; an error mark turns the label red with a
// wavy underline exactly as wide as the visible (possibly elided) text.
// Warnings look like unmarked rows on purpose: only errors show in the tree.

#include "model/ide/ide_diagnostic_mark.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QPainter;

struct ExplorerRowShell {
    static constexpr int rowHeight = 26;
    static constexpr double rightPadding = 8.0;
    static constexpr double labelGap = 6.0;
    static constexpr double selectionBarWidth = 2.0;

    bool selected = false;
    bool renaming = false;
    bool hovered = false;
    double indent = 0.0;
    double leadingWidth = 0.0;
    QString label;
    IdeDiagnosticMark mark = IdeDiagnosticMark::none;

    static QFont labelFont(bool selected);
    static QColor labelColor(bool selected, IdeDiagnosticMark mark);
    // Where the label starts and how wide it may be in a row of `rowRect`.
    QRectF labelRect(const QRectF& rowRect) const;
    QRectF leadingRect(const QRectF& rowRect) const;

    // Background, selection bar and label (or the red label with its wave);
    // the leading controls are the caller's. Nothing of the label is drawn
    // while renaming: the rename field covers it.
    void paint(QPainter& painter, const QRectF& rowRect) const;
};

namespace ExplorerErrorLabel {
inline constexpr double gap = 0.5;
inline constexpr double waveHeight = 3.0;
// The laid-out width of the label elided to `available`, clamped to 0..available.
double underlineWidth(const QString& label, const QFont& font, double available);
} // namespace ExplorerErrorLabel

namespace ExplorerWavyUnderline {
inline constexpr double strokeWidth = 1.35;
inline constexpr double segment = 3.5;
inline constexpr double amplitude = 1.15;
// Empty for w <= 0. Quadratic segments of 3.5 px along h / 2, the first
// bulging upward, then alternating.
QPainterPath path(double width, double height);
void paint(QPainter& painter, const QPointF& topLeft, double width, const QColor& color);
} // namespace ExplorerWavyUnderline
