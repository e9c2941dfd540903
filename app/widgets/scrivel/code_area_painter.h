#pragma once
// The render box's painter: the paint pass with its layers and the lines'
// text (code_area_paint.cpp), selections, search matches, the caret and the
// current line's band, the composition overlay (code_area_selection.cpp),
// indent guides, column rulers and bracket boxes (code_area_guides.cpp), and
// the gutter (code_area_gutter.cpp). It keeps the caches these measure with
// (bracket partners, guides, indents, text widths), what the last paint
// placed that the caret side and the pointer hit-test (the composition, the
// selection handles, the code-action marks), and what it drew for the render
// checks.

#include "widgets/scrivel/code_area.h"

class CodeFieldPainter {
public:
    explicit CodeFieldPainter(CodeFieldRenderer& box);
    ~CodeFieldPainter();

    // Stops the bracket boxes' pause.
    void detach();
    // A paint starts: what the last one drew is forgotten.
    void forgetPaintRecords();

    // --- The paint pass (code_area_paint.cpp) ---
    // Paints the box: the layers under the text, the text, the layers over
    // it and the gutter, then sends the caret's rectangles on.
    void paint(QPainter& painter, QPointF offset);
    // Draws a laid-out paragraph in its colour with its top-left at the point.
    static void paintParagraph(QPainter& painter, const ScrivelParagraph& paragraph, QPointF topLeft);
    // One line's text at a content top (the fold motion's collapsing body).
    void paintSourceLineText(QPainter& painter, qint64 line, QPointF offset, double contentY);

    ScrivelParagraphPtr cachedParagraph(qint64 line);
    void drawBracketHighlight(QPainter& painter, QPointF offset, qint64 firstLine, qint64 lastLine, bool foldsActive,
        QColor color);
    void drawColumnRulers(QPainter& painter, QPointF offset, QColor color);
    void drawGutter(QPainter& painter, QPointF offset, qint64 lineCount, double scrollY, double viewportBottom);
    void drawImeComposition(QPainter& painter, QPointF offset, bool foldsActive);
    void drawIndentGuides(QPainter& painter, QPointF offset, qint64 firstLine, qint64 lastLine, bool foldsActive,
        QColor color);
    void drawLineHighlight(QPainter& painter, QPointF offset, qint64 firstLine, qint64 lastLine, bool foldsActive);
    void drawSearchHighlights(QPainter& painter, QPointF offset, qint64 firstLine, qint64 lastLine, bool foldsActive);
    void drawSelection(QPainter& painter, QPointF offset, qint64 firstLine, qint64 lastLine, bool foldsActive,
        bool documentColorLinesOnly = false);
    std::optional<std::pair<qint64, qint64>> getBracketPairAtCursor();
    double lineTopOnScreen(QPointF offset, qint64 line, bool foldsActive);
    void paintCarets(QPainter& painter, QPointF offset);
    void pauseBracketHighlightDuringTyping();
    bool bracketHighlightPaused() const { return m_bracketHighlightPaused; }
    double textLeftOnScreen(QPointF offset) const;

    // --- Its caches: bracket partners, indent guides, leading indents and
    // text widths (code_area_guides.cpp) ---
    // All of them go (a new text, style, wrap width or highlighting).
    void forgetLineCaches();
    // The guides and indents of the lines from the line down.
    void forgetLinesFrom(qint64 line);
    // An edit starting at the offset: the bracket partners after it and the
    // text widths go.
    void forgetAfterEdit(qint64 firstEdited);
    // Past the prune threshold, keeps the lines near the viewport only.
    void pruneLineCaches(qint64 keepFirst, qint64 keepLast);

    // --- What the last paint placed, for the caret side and the pointer ---
    // The caret's shift inside the composition and the composition's width.
    double imeCompositionCaretDx() const { return m_imeCompositionCaretDx; }
    double imeCompositionWidth() const { return m_imeCompositionWidth; }
    // Whether a point (box coordinates) is on a selection handle.
    bool selectionHandleContains(QPointF position) const;
    // The code-action marks of the gutter by line (box coordinates).
    const QMap<qint64, QRectF>& codeActionIconRects() const { return m_codeActionIconRects; }

private:
    friend class CodeFieldRenderer::Testing;

    void paintLayer(int row);
    void paintSourceLines(QPainter& painter, QPointF offset, const VisibleLineRange& range, bool foldsActive);
    void drawBracketBox(QPainter& painter, QPointF offset, qint64 bracketOffset, qint64 line, bool foldsActive,
        QColor color);
    void drawFoldIcon(QPainter& painter, QPointF offset, bool folded, QColor color, double fontSize, double y);
    std::optional<qint64> findMatchingBracket(qint64 offset);
    static int measureLeadingIndentColumns(const QString& text);
    double measureLeadingIndentWidth(const QString& text, int leadingColumns) const;
    double measureTextColumnWidth(int columns) const;
    static bool shouldShortenGuideToPreviousLine(const QString& text);
    void updateSelectionHandleRects(QPointF offset, ScalarOffset start, ScalarOffset end, qint64 startLine, qint64 endLine,
        bool foldsActive);

    CodeFieldRenderer& m_box;
    // The layers of the last paint in order (by table row number), and the
    // clip it painted in (box coordinates; unbounded without one).
    QList<int> m_paintedLayers;
    double m_paintClipTop = 0;
    double m_paintClipBottom = 0;
    // The highlighter's version the line caches were laid out with.
    int m_highlighterVersionSeen = -1;
    bool m_bracketHighlightPaused = false;
    std::unique_ptr<AppTimer> m_bracketPauseTimer;
    QList<QRectF> m_lastBracketBoxes;
    QList<QRectF> m_lastCaretRects;
    QMap<qint64, bool> m_lastFoldIcons;
    QList<CodeFieldRenderer::PaintedGuide> m_lastIndentGuides;
    QMap<qint64, QColor> m_lastLineNumberColors;
    QMap<qint64, double> m_lastLineNumberLeft;
    QList<double> m_lastRulerXs;
    QList<QRectF> m_lastSearchRects;
    QList<QRectF> m_lastSelectionRects;
    QString m_lineNumberFontKey;
    // Laid-out line numbers of the last paints, by number, for the font
    // they were laid out in; the gutter redraws them every paint.
    QHash<qint64, QStaticText> m_lineNumberTexts;

    QHash<qint64, IndentGuide> m_indentGuideCache;
    QHash<qint64, int> m_leadingIndentCache;
    // Partner offset by bracket offset; -1: the bracket has none.
    QHash<qint64, qint64> m_bracketMatchCache;
    QHash<QString, double> m_textMeasureCache;
    double m_imeCompositionCaretDx = 0;
    double m_imeCompositionWidth = 0;
    std::optional<QRectF> m_startHandleRect;
    std::optional<QRectF> m_endHandleRect;
    QMap<qint64, QRectF> m_codeActionIconRects;
};
