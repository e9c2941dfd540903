#pragma once
// One laid-out editor line over QTextLayout. Rows sit at exact multiples of
// the line height (13 px text at 1.65 = 21.45 px), whatever the font's own
// leading, so that line tops stay arithmetic; an empty text is laid out as a
// single space so that it has a height and a width.

#include "infra/theme_helper/theme_roles.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <limits>
#include <memory>

class ScrivelParagraph {
public:
    static constexpr double fontPixelSize = 13;
    static constexpr double lineHeightFactor = 1.65;
    static constexpr double defaultLineHeight = fontPixelSize * lineHeightFactor;
    static constexpr double unbounded = std::numeric_limits<double>::infinity();

    struct Style {
        QFont font;
        QColor color = ThemeRole::editorTextFallback;
        double lineHeight = defaultLineHeight;
    };

    // The editor's font: "JetBrains Mono" at 13 px (a fixed-pitch fallback
    // where it is not installed).
    static QFont editorFont();

    // Lays the text out at the width (unbounded: one row).
    ScrivelParagraph(const QString& text, const Style& style, double width = unbounded,
        const QList<QTextLayout::FormatRange>& formats = {});
    ~ScrivelParagraph();
    ScrivelParagraph(const ScrivelParagraph&) = delete;
    ScrivelParagraph& operator=(const ScrivelParagraph&) = delete;

    double height() const { return m_rows * m_lineHeight; }
    int rowCount() const { return m_rows; }
    double maxIntrinsicWidth() const { return m_maxIntrinsicWidth; }
    double width() const { return m_width; }
    // Length of the laid-out text in UTF-16 units (0 for an empty line, which
    // is laid out as one space).
    int textLength() const { return m_textLength; }
    // One box per row that [start, end) touches (UTF-16 indexes): its left
    // and right edges, and the row's top and bottom.
    QList<QRectF> getBoxesForRange(int start, int end) const;
    // The caret index nearest to the point (UTF-16, 0..textLength()).
    int getPositionForOffset(QPointF point) const;
    // The laid-out text and its colour, for the painter that draws it.
    const QTextLayout& layout() const { return *m_layout; }
    QColor color() const { return m_color; }

private:
    std::unique_ptr<QTextLayout> m_layout;
    double m_lineHeight;
    double m_width;
    double m_maxIntrinsicWidth = 0;
    int m_rows = 1;
    QColor m_color;
    int m_textLength = 0;
};

using ScrivelParagraphPtr = std::shared_ptr<const ScrivelParagraph>;
