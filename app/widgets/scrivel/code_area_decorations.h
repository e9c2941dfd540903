#pragma once
// The render box's language-service decorations and where they come from:
// the decoration source (occurrence highlights, inlay hints), the colour
// presentations and the colour picker; it paints occurrence highlights,
// diagnostics' waves, colour chips and inlay hints, and keeps the language
// server's diagnostics and the chips of the last paint for hit tests.

#include "widgets/scrivel/code_area.h"

class CodeFieldDecorations {
public:
    CodeFieldDecorations(CodeFieldRenderer& box, ScrivelController* controller);
    ~CodeFieldDecorations();

    ScrivelDecorationSource& source() const { return *m_decorations; }
    // The language server's diagnostics of the document; false: the same
    // list again, nothing to repaint.
    bool setDiagnostics(const QList<LspErrors>& diagnostics);
    const QList<LspErrors>& diagnostics() const { return m_diagnostics; }
    // The glyph boxes of diagnostics go with the lines they were measured on.
    void forgetDiagnosticBoxes();
    // A paint starts: what the last one drew is forgotten.
    void forgetPaintRecords();
    const std::vector<std::pair<QRectF, DocumentColor>>& colorChipRects() const { return m_colorChipRects; }

    QCoro::Task<void> applyColorChange(DocumentColor color, QColor chosen);
    double colorBoxOffsetForLine(qint64 line, qint64 column) const;
    double colorChipWidth() const;
    QList<ColorChipSlot> colorChipsForLine(qint64 line, const QString& text, const ScrivelParagraph& paragraph) const;
    QString decorationLineText(qint64 line, bool store);
    ScrivelParagraphPtr decorationParagraph(qint64 line, const QString& text, bool store);
    std::optional<DocumentColor> documentColorAt(QPointF point) const;
    void drawDiagnostics(QPainter& painter, QPointF offset, qint64 firstLine, qint64 lastLine, bool foldsActive);
    void drawDocumentColors(QPainter& painter, QPointF offset, qint64 firstLine, qint64 lastLine, bool foldsActive);
    void drawDocumentHighlights(QPainter& painter, QPointF offset, qint64 firstLine, qint64 lastLine, bool foldsActive);
    void drawInlayHints(QPainter& painter, QPointF offset, qint64 firstLine, qint64 lastLine, bool foldsActive);
    void setColorPicker(std::shared_ptr<ScrivelColorPicker> picker);
    void setColorPresentationSource(std::shared_ptr<ScrivelColorPresentationSource> source);
    void setDecorationSource(std::shared_ptr<ScrivelDecorationSource> source);
    void showColorPicker(const DocumentColor& color);
    // The caret settled on a word: its occurrences are asked for (after the
    // controller's debounce); off a word, the shown ones go.
    void refreshDocumentHighlightsAtCaret();

private:
    friend class CodeFieldRenderer::Testing;
    struct InsertedSlot;

    void drawSquigglyLine(QPainter& painter, const QPen& pen, double x, double y, double width);
    void paintLineWithSlots(QPainter& painter, const ScrivelParagraph& paragraph, const QString& text,
        double textLeft, double top, const QList<InsertedSlot>& slots, QColor erase);

    CodeFieldRenderer& m_box;
    std::shared_ptr<ScrivelDecorationSource> m_decorations;
    QList<LspErrors> m_diagnostics;
    // The chips of the last paint (paint coordinates), in paint order.
    std::vector<std::pair<QRectF, DocumentColor>> m_colorChipRects;
    std::shared_ptr<ScrivelColorPicker> m_colorPicker;
    std::shared_ptr<ScrivelColorPresentationSource> m_colorPresentation;
    // Glyph boxes of a diagnostic's segment, keyed "line-start-end".
    QHash<QString, QList<QRectF>> m_diagnosticBoxCache;
    QList<CodeFieldRenderer::PaintedWave> m_lastDiagnosticWaves;
    QList<QRectF> m_lastDocumentHighlightRects;
    QList<CodeFieldRenderer::PaintedInlayHint> m_lastInlayHints;
};
