#pragma once
// The render box's pointer input: hit tests from a point to a text offset,
// presses, double clicks, drags and releases, the hover popup's anchor, the
// gutter's fold and code-action marks, and the definition link under the
// pointer while the navigation modifier is held (code_area_links.cpp).
// Positions it hands the box are document offsets (scalars).

#include "widgets/scrivel/code_area.h"

class CodeFieldPointerInput {
public:
    explicit CodeFieldPointerInput(CodeFieldRenderer& box);
    ~CodeFieldPointerInput();

    // --- Events ---
    void handleEvent(const QMouseEvent& event);
    void onExit();
    void stopHover();
    QPointF pointerPosition() const { return m_lastPointerPosition; }

    // --- Hit tests ---
    // The document offset at a point of the content (the glyph under the
    // point with snapping, else the nearest caret place).
    ScalarOffset getTextOffsetFromPosition(QPointF contentPoint, bool snapToGlyphUnderX = false);
    ScalarOffset textOffsetAtCurrentPointer();
    bool isOffsetOverWord(ScalarOffset offset);

    // --- Definition links (code_area_links.cpp) ---
    void setLanguageId(const QString& languageId);
    void setDefinitionLinkStyle(const DefinitionLinkStyle& style);
    // The rules are built for the file path and language; a new path
    // forgets them.
    const ScrivelDefinitionLinkRules& linkRules();
    void forgetLinkRules();
    void onDefinitionNavigationModifierChanged(bool held);
    bool definitionModifierHeld() const { return m_definitionModifierHeld; }
    bool isGoToDefinitionNavigationActive() const;
    std::optional<TextRange> definitionLinkRange() const;
    void clearDefinitionLinkHover();
    // A new version of the text moves what a link covers: the link goes
    // (the first version seen keeps it).
    void noteDocumentVersion(qint64 version);
    void drawDefinitionLinkHighlight(QPainter& painter, QPointF offset, qint64 firstLine, qint64 lastLine,
        bool foldsActive);

private:
    friend class CodeFieldRenderer::Testing;

    QPointF contentPointFor(QPointF local) const;
    QString documentTextForWords();
    void selectWordAtOffset(qint64 offset);
    std::pair<qint64, qint64> offsetToLineChar(qint64 offset);
    void deferAfterPointerDispatch(std::function<void()> action);
    void setHoverNotifierDeferred(std::optional<HoverAnchor> value);
    void handleHover(QPointF local, qint64 offset);
    void handlePrimaryPress(const QMouseEvent& event, QPointF local, qint64 offset);
    void handleContextPress(QPointF local, qint64 offset);
    void handleRelease(QPointF local);
    void closePressPopups();
    bool shouldInvokeGoToDefinitionAtOffset(qint64 offset);
    void invokeGoToDefinitionAtOffset(qint64 offset, QPointF localPosition);
    QCoro::Task<void> goToDefinitionAfterSync(qint64 offset, QPointF globalPosition, quint64 requestId);
    void releaseGoToDefinitionViewportSuppress();
    qint64 goToDefinitionTextOffset(qint64 offset);
    void handleDefinitionLinkHover(qint64 offset);

    CodeFieldRenderer& m_box;
    qint64 m_lastDocumentVersionForLinks = -1;

    // Pointer state.
    QPointF m_lastPointerPosition;
    std::optional<QPointF> m_pointerDownPosition;
    std::optional<qint64> m_dragAnchorOffset;
    std::optional<qint64> m_lastClickTimeUs;
    std::optional<QPointF> m_lastClickPosition;
    std::optional<qint64> m_lastClickOffset;
    bool m_lastDownWasDoubleClick = false;
    bool m_codeActionIconTapped = false;
    bool m_tapArmed = false;
    std::unique_ptr<AppTimer> m_hoverTimer;

    // Definition link.
    std::optional<ScalarOffset> m_definitionLinkStart;
    std::optional<ScalarOffset> m_definitionLinkEnd;
    bool m_definitionLinkActive = false;
    Generation m_goToDefinitionRequests;
    bool m_definitionModifierHeld = false;
    QString m_languageId;
    DefinitionLinkStyle m_definitionLinkStyle;
    bool m_hasDefinitionLinkStyle = false;
    std::unique_ptr<ScrivelDefinitionLinkRules> m_linkRules;
    qint64 m_linkRulesVersion = -1;
    // Brings the server up to date before a definition request; unset, the
    // controller's own sync (the render checks hold it to race two clicks).
    std::function<QCoro::Task<void>()> m_documentSync;
    QList<QRectF> m_lastDefinitionLinkBars;
};
