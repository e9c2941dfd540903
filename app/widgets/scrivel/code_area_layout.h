#pragma once
// The render box's layout cache: lines to visual rows (the layout map),
// wrapped heights and their estimate past the exactly measured lines, line
// tops with folds and the fold motion, the lines hidden by folds, the
// per-line text, width, height and paragraph caches, and the layout pass
// that sizes the box from them (with the wait for a quiet wrap width).

#include "widgets/scrivel/code_area.h"

class CodeFieldLayout {
public:
    explicit CodeFieldLayout(CodeFieldRenderer& box);
    ~CodeFieldLayout();

    ScrivelParagraphPtr buildHighlightedParagraph(qint64 line, const QString& text, double width) const;
    ScrivelParagraphPtr buildParagraph(const QString& text, double width) const;
    void clearFromLine(qint64 line);
    void clearLineCaches();
    void ensureFoldedLineCacheValid();
    void ensureLayoutMap();
    double estimateWrappedHeight(qint64 count);
    qint64 findVisibleLineByYPosition(double y);
    qint64 firstVisibleLineAtY(bool foldsActive, double y);
    double getLineWidth(qint64 line);
    double getLineYOffset(qint64 line, bool foldsActive);
    qint64 getScrollbarLineNumberAtScrollOffset(double y);
    double getWrappedLineHeight(qint64 line);
    bool hasActiveFolds();
    qint64 hiddenLinesBelow(qint64 line);
    bool isLineFolded(qint64 line);
    void markFoldedLinesDirty();
    ScrivelParagraphPtr paragraphForLine(qint64 line, double layoutWidth, bool* built);
    void pruneViewportCaches(qint64 firstLine, qint64 lastLine);
    void rebuildFoldedLineCache();
    // Marks the map to be built whole; ensureLayoutMap builds it before a read.
    void rebuildLayoutMap();
    // The paragraph of a line the line caches do not hold (the line being
    // typed), kept for one version of the text: the caret's placement after
    // a keystroke and the paint of that keystroke lay it out once.
    ScrivelParagraphPtr uncachedLineParagraph(qint64 line, const QString& text, double width);
    void updateLayoutMapLine(qint64 line);
    // A wrapped line's height as its paint laid it out.
    void noteWrappedLineHeight(qint64 line, double height) { m_lineHeightCache.insert(line, height); }
    VisibleLineRange visibleLineRange(double scrollY, double viewportHeight);

    // --- The layout pass ---
    // The box's size for the constraints: the content's height (summed,
    // estimated past the measured lines, or kept while a layout is put off)
    // and its widest line. A new wrap width is taken after a quiet spell.
    QSizeF layOut(const LayoutConstraints& constraints);
    void stopWrapWidthWait();

    // --- The line texts, paragraphs and line tops it keeps ---
    // A line's text as last read, if the cache holds it.
    std::optional<QString> cachedLineText(qint64 line) const;
    // A line's text, read from the document into the cache when missing.
    QString lineText(qint64 line);
    void noteLineText(qint64 line, const QString& text) { m_lineTextCache.insert(line, text); }
    // A line's laid-out paragraph, if the cache holds it.
    ScrivelParagraphPtr paragraphInCache(qint64 line) const { return m_paragraphCache.value(line); }
    void noteParagraph(qint64 line, ScrivelParagraphPtr paragraph) { m_paragraphCache.insert(line, std::move(paragraph)); }
    void forgetParagraph(qint64 line) { m_paragraphCache.remove(line); }
    // Every paragraph goes (a new theme, wrap width or highlighting).
    void forgetParagraphs() { m_paragraphCache.clear(); }
    // Every line text goes (the highlighting changed how lines are read).
    void forgetLineTexts() { m_lineTextCache.clear(); }
    // The line tops go (lines folded, unfolded or of a new height).
    void forgetLineTops() { m_lineYOffsetCache.clear(); }
    // The next layout sums the content height anew.
    void forgetContentHeight() { m_hasCachedContentHeight = false; }

private:
    // The text path patches the map and the line caches as lines change;
    // the box's layout pass sums the content height into them.
    friend class CodeFieldTextPath;
    friend class CodeFieldRenderer;
    friend class CodeFieldRenderer::Testing;

    CodeFieldRenderer& m_box;
    bool m_foldedLineCacheDirty = true;
    std::set<qint64> m_foldedLines;
    std::vector<qint64> m_foldedLinesSorted;
    bool m_hasActiveFoldsCached = false;
    LayoutMap m_layoutMap;
    bool m_layoutMapStale = false;
    CodeFieldRenderer::LayoutMapStats m_layoutMapStats;
    QHash<qint64, double> m_lineHeightCache;
    QHash<qint64, QString> m_lineTextCache;
    QHash<qint64, ScrivelParagraphPtr> m_paragraphCache;
    // Line tops by "line_folds" (with or without the folded lines).
    QHash<QString, double> m_lineYOffsetCache;
    // The widest line measured, and the content height of the last layout
    // (exact: every line measured) for its count of lines.
    double m_maxLineWidth = 0;
    bool m_hasCachedContentHeight = false;
    bool m_cachedContentHeightExact = false;
    double m_cachedContentHeight = 0;
    qint64 m_cachedContentHeightLineCount = 0;
    // The wrap width waiting for the quiet spell to end.
    double m_pendingWrapWidth = 0;
    std::unique_ptr<AppTimer> m_wrapWidthTimer;
    QHash<qint64, double> m_lineWidthCache;
    // The paragraph uncachedLineParagraph laid out last, and what for.
    struct UncachedLineParagraph {
        qint64 line = -1;
        QString text;
        double width = 0;
        qint64 documentVersion = -1;
        int highlighterVersion = -1;
        ScrivelParagraph::Style style;
        ScrivelParagraphPtr paragraph;
    };
    UncachedLineParagraph m_uncachedLineParagraph;
};
