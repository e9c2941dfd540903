#pragma once
// Folding as the render box shows it: a toggle (the caret leaves the body,
// nested folds come back), the 160 ms motion of the body, the placeholder
// chip after a folded header and the band behind it. The ranges themselves
// are the document's fold table.

#include "widgets/scrivel/code_area.h"

class CodeFieldFolding {
public:
    explicit CodeFieldFolding(CodeFieldRenderer& box);
    ~CodeFieldFolding();

    // The window asks for reduced motion: folds switch without animation.
    void setReducedMotion(bool reduced) { m_reducedMotion = reduced; }
    bool foldMotionActive() const { return m_foldMotionActive; }
    // The range whose body moves, while it moves, and whether it folds.
    const FoldRangePtr& motionRange() const { return m_foldMotionRange; }
    bool motionIsFold() const { return m_foldMotionIsFold; }
    // A paint starts: the chips of the last one are forgotten.
    void forgetPaintRecords();

    // --- The document's fold table, as the box reads it ---
    // Starts the table anew for the box: folding on or off as the box's
    // setting, the scans reading through the layout's line cache, and the
    // native pass's ranges taken into the folded lines.
    void attachTable();
    // The table reads the document again.
    void detachTable();
    // A large document without the server's ranges gets the native pass.
    void scheduleLargeDocumentPass();
    ScrivelFoldRanges& table() const;
    // The fold range starting at the line, computed on demand; none with
    // folding off.
    FoldRangePtr rangeAtLine(qint64 line);
    // A line's text for the table's scans, through the box's line cache.
    QString foldLineText(qint64 line);
    // The ranges from the line on are computed anew.
    void invalidateRanges(qint64 fromLine = 0);
    // Lines came (delta > 0) or went at the line: the ranges below move.
    void shiftRanges(qint64 changeLine, qint64 delta);
    // Takes the language server's ranges once they are new or adjusted.
    void adoptServerRanges();

    void addFoldRange(FoldRangePtr range);
    void clampScrollAfterFold();
    void drawFoldMotionCollapsedBody(QPainter& painter, QPointF offset);
    void drawFoldMotionCollapsedGutterNumbers(
        const QFont& font, QPainter& painter, QColor color, QPointF offset, double fontSize);
    void drawFoldPlaceholderChip(QPainter& painter, const FoldRange& range, const ScrivelParagraph& paragraph,
        const QString& text, QPointF offset, double contentY);
    void drawFoldedLineHighlights(QPainter& painter, QPointF offset, qint64 firstLine, qint64 lastLine, bool foldsActive);
    // Opens the clip of an unfolding body at its first line (a save the
    // caller closes when clipOpen is still set after its loop) and closes it
    // after the body; false for a body line while nothing of it shows yet.
    bool enterFoldMotionBody(QPainter& painter, QPointF offset, bool forGutter, qint64 line, bool& clipOpen);
    double foldMotionPaintYDeltaAfterLine(qint64 line) const;
    double foldMotionRemainder() const;
    void stopFoldMotion();
    void toggleFold(qint64 line);
    void toggleFoldRange(const FoldRangePtr& range);

private:
    friend class CodeFieldRenderer::Testing;

    ScrivelParagraphPtr buildFoldChipParagraph(const QString& label, QColor color) const;
    std::optional<QRectF> foldMotionBodyClipRect(QPointF offset, bool forGutter);
    double foldMotionClipHeight() const;
    void moveCaretOutOfFold(const FoldRange& range);
    std::vector<qint64> movingFoldLines(const FoldRange& range);
    void onFoldMotionTick(qint64 timeStampUs);
    void requestFoldMotionFrame();
    void startFoldMotion(std::vector<qint64> lines, bool isFold, FoldRangePtr range, double height);

    CodeFieldRenderer& m_box;
    bool m_foldMotionActive = false;
    double m_foldMotionHeight = 0;
    bool m_foldMotionIsFold = false;
    std::set<qint64> m_foldMotionLineSet;
    std::vector<qint64> m_foldMotionLines;
    double m_foldMotionProgress = 1.0;
    FoldRangePtr m_foldMotionRange;
    std::optional<qint64> m_foldMotionStartUs;
    std::unique_ptr<AppTimer> m_foldMotionTimer;
    QList<CodeFieldRenderer::PaintedFoldChip> m_lastFoldChips;
    bool m_reducedMotion = false;
};
