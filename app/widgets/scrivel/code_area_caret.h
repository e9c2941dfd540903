#pragma once
// The render box's caret side: where the caret and any offset sit on screen,
// how the viewport follows the caret, scroll to a line with its flash, the
// caret and composing rectangles for the platform's text input, popup
// anchors that follow scrolling, the mouse cursor and hit testing.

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
    void forgetImeGeometry();
    CaretInfo getCaretInfo();
    CaretInfo getCaretInfoAtOffset(qint64 offset);
    bool hitTest(QPointF position) const;
    double lineFlashAlpha() const;
    ScrivelParagraphPtr paragraphForCaret(qint64 line, const QString& text);
    void scrollToLine(qint64 line, bool flash);
    void syncPopupAnchorsOnScroll(bool vertical);
    void updateImeGeometry();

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
    std::optional<QRectF> m_lastImeCaretRect;
    std::optional<QRectF> m_lastImeComposingRect;
    std::optional<QSizeF> m_lastImeSize;
    double m_scrollFrom = 0;
    double m_scrollTo = 0;
    CodeFieldTextInput* m_textInput = nullptr;
};
