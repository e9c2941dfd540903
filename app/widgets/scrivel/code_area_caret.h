#pragma once
// The render box's caret side: where the caret and any offset sit on screen,
// how the viewport follows the caret, scroll to a line with its flash, the
// caret and composing rectangles for the platform's text input, popup
// anchors that follow scrolling, the mouse cursor and hit testing. It keeps
// the caret geometry by offset and the caret blink's shown state.

#include "widgets/scrivel/code_area.h"

class CodeFieldCaret {
public:
    explicit CodeFieldCaret(CodeFieldRenderer& box);
    ~CodeFieldCaret();

    void setTextInput(CodeFieldTextInput* input) { m_textInput = input; }
    const std::optional<QRectF>& imeCaretRect() const { return m_lastImeCaretRect; }

    // The blink's tick: a change between shown and hidden repaints the
    // caret's line (or the box, where one line is not enough).
    void onCaretBlinkTick();
    // Reveals the caret after the next frame's layout, once.
    void scheduleSyncAfterLayout();

    void applyScrollToLine(qint64 line, bool flash);
    Qt::CursorShape cursor();
    void ensureCaretVisible();
    // The next reveal scrolls even where it would wait (the edit asked).
    void revealNextImmediately() { m_revealNextImmediately = true; }
    void forgetImeGeometry();
    CaretInfo getCaretInfo();
    CaretInfo getCaretInfoAtOffset(qint64 offset);
    bool hitTest(QPointF position) const;
    double lineFlashAlpha() const;
    ScrivelParagraphPtr paragraphForCaret(qint64 line, const QString& text);
    void scrollToLine(qint64 line, bool flash);
    void syncPopupAnchorsOnScroll(bool vertical);
    void updateImeGeometry();

    // --- Its caches: the caret geometry by offset and the caret's line ---
    // The geometry goes (the text, its layout or a composition changed).
    void forgetCaretInfo();
    // The geometry and the caret's line go (lines came, went or folded).
    void forgetCaretPlacement();
    // Past the prune threshold, keeps the entries near the viewport only.
    void pruneCaretInfo(qint64 keepFirst, qint64 keepLast);

    // --- Scroll to a line and its flash ---
    // The line being flashed, until the flash has faded.
    const std::optional<qint64>& flashLine() const { return m_flashLine; }
    void endLineFlash() { m_flashLine.reset(); }
    void stopScrollAnimation();

private:
    friend class CodeFieldRenderer::Testing;

    double caretXForColumn(const ScrivelParagraph& paragraph, int utf16Column, double* rowTop);
    qint64 lineAtContentY(double y);
    void scheduleHoverPopupPositionSync();
    void startLineFlash(qint64 line);
    void syncHoverPopupPositionFromScroll();

    CodeFieldRenderer& m_box;
    bool m_caretShown = true;
    bool m_syncAfterLayoutScheduled = false;
    bool m_hoverPopupSyncScheduled = false;
    bool m_revealNextImmediately = false;
    std::optional<QRectF> m_lastImeCaretRect;
    std::optional<QRectF> m_lastImeComposingRect;
    std::optional<QSizeF> m_lastImeSize;
    double m_scrollFrom = 0;
    double m_scrollTo = 0;
    // Owned by the box (its children), made with the caret side.
    ScrivelAnimation* m_lineHighlight = nullptr;
    ScrivelAnimation* m_scrollAnimation = nullptr;
    std::optional<qint64> m_flashLine;
    QHash<qint64, CaretInfo> m_caretInfoCache;
    // The line of the offset the caret was last placed at, and its start.
    qint64 m_caretLineCacheOffset = -1;
    qint64 m_caretLineCacheLine = 0;
    qint64 m_caretLineCacheLineStart = 0;
    CodeFieldTextInput* m_textInput = nullptr;
};
