#pragma once
// The editor's render box: lays out and paints the document and the view of
// one ScrivelController line by line, with folds and optional wrapping, keeps
// the per-line caches and the native layout map in step with the document,
// and spreads expensive work over timers and frames. It learns what changed
// from the controller's notification (ScrivelChange) and reads the document,
// the view and the language session; it writes none of them but the folds
// it toggles and the selection a pointer makes. The foldable ranges are the
// document's (ScrivelFoldRanges); the box reads them per line.
//
// Geometry: content coordinates start at the first character of the first
// line; the box adds the 72 px gutter and 12 px left padding; paint subtracts
// both scroll offsets itself (the viewport never moves the box).
//
// The class owns the settings and the requests of layout and paint, and
// composes its parts, each a class with its own state and caches: the text
// path that follows the document's changes (CodeFieldTextPath,
// code_area_text_path.*), the layout cache of lines to rows, line texts,
// paragraphs and heights (CodeFieldLayout), the painter of the text,
// selections, carets, guides and the gutter (CodeFieldPainter), the
// decorations and their sources (CodeFieldDecorations), the semantic tokens
// (CodeFieldSemanticTokens), folding as it is shown (CodeFieldFolding; the
// ranges are the document's), the caret side (CodeFieldCaret) and pointer
// input (CodeFieldPointerInput). The parts read the box's settings through
// it and each other's caches through their faces.

#include "kernels/text_store/editor_core_bridge.h"
#include "infra/async/generation.h"
#include "services/scrivel/fold_range.h"
#include "services/scrivel/fold_ranges.h"
#include "services/scrivel/paragraph.h"
#include "services/lsp/lsp_errors.h"
#include "services/lsp/lsp_feature_types.h"
#include "services/scrivel/document_edit.h"
#include "services/scrivel/render_line_highlighter.h"
#include "services/scrivel/styling.h"
#include "services/scrivel/text_selection.h"
#include "services/scrivel/value_notifier.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QRectF>
#include <QVariantList>
#include <QVariantMap>
#include <QLineF>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QStaticText>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class AppTimer;
class CodeFieldCaret;
class CodeFieldLayout;
class CodeFieldFolding;
class CodeFieldDecorations;
class CodeFieldPainter;
class CodeFieldPointerInput;
class CodeFieldSemanticTokens;
class CodeFieldTextPath;
class QMouseEvent;
class QPainter;
class QPen;
class ScrivelAnimation;
class ScrivelColorPicker;
class ScrivelColorPresentationSource;
class ScrivelController;
class ScrivelDecorationSource;
class ScrivelDefinitionLinkRules;
class ScrivelScrollController;
struct ColorChipSlot;
struct DocumentColor;
struct ScrivelChange;
namespace QCoro {
template <typename T>
class Task;
}

// A style of the editor theme: a text colour and a background colour, either
// possibly unset.
struct ScrivelTextStyle {
    std::optional<QColor> color;
    std::optional<QColor> backgroundColor;
    QString fontFamily;
    std::optional<double> fontSize;
    bool operator==(const ScrivelTextStyle&) const = default;
};
using ScrivelEditorTheme = std::map<QString, ScrivelTextStyle>;

// One indent guide as the render box draws it: from the top of the line
// after startLine to the top of endLine (exclusive), at guideX (content
// coordinates from column 0).
struct IndentGuide {
    qint64 endLine = 0;
    double guideX = 0;
    int indentLevel = 0;
    qint64 startLine = 0;
    bool operator==(const IndentGuide&) const = default;
};

// The range of lines one paint pass touches.
struct VisibleLineRange {
    qint64 firstLine = 0;
    qint64 lastLine = -1; // inclusive
    double firstY = 0;    // content top of firstLine
};

// A caret's geometry: its column (code points from the line start), height,
// line and top-left in content coordinates.
struct CaretInfo {
    qint64 columnIndex = 0;
    double height = 0;
    qint64 lineIndex = 0;
    QPointF offset;
    bool operator==(const CaretInfo&) const = default;
};

// Where the hover popup is anchored (box coordinates) and the text position
// under it.
struct HoverAnchor {
    QPointF anchor;
    qint64 line = 0;
    qint64 character = 0;
    bool operator==(const HoverAnchor&) const = default;
};

// What the hover card shows: the diagnostic under the pointer (empty: none),
// its severity (0: none) and the server's hover text.
struct HoverContent {
    QString diagnostic;
    int severity = 0;
    QString hover;
    bool operator==(const HoverContent&) const = default;
};

// The values the editor control owns and watches and the render box writes:
// popup anchors and what the pointer is doing.
struct ScrivelEditorNotifiers {
    ValueNotifier<std::optional<HoverAnchor>> hoverNotifier;
    // Absent while the hover text loads.
    ValueNotifier<std::optional<HoverContent>> hoverContentNotifier;
    ValueNotifier<bool> isHoveringPopup{false};
    // (-1, -1) while the context menu is closed.
    ValueNotifier<QPointF> contextMenuOffsetNotifier{QPointF(-1, -1)};
    ValueNotifier<bool> selectionActiveNotifier{false};
    ValueNotifier<QPointF> caretOffsetNotifier{QPointF(0, 0)};
    ValueNotifier<std::optional<QPointF>> codeActionPopupOffsetNotifier;
    // Code actions offered for the document (language-server maps), or none.
    ValueNotifier<std::optional<QVariantList>> lspActionNotifier;
    ValueNotifier<std::optional<LspSignatureHelps>> lspSignatureNotifier;
};

// The platform text input as the render box sees it: whether the editor's
// connection is the current one, and where its caret and composing rectangles
// go (with the editable size). The editor control implements it.
class CodeFieldTextInput {
public:
    virtual ~CodeFieldTextInput() = default;
    virtual bool connectionActive() const = 0;
    virtual void geometryChanged(QSizeF size, QRectF caret, QRectF composing) = 0;
};

// Box constraints handed to performLayout; infinity means unbounded.
struct LayoutConstraints {
    double maxWidth = std::numeric_limits<double>::infinity();
    double maxHeight = std::numeric_limits<double>::infinity();
};

class CodeFieldRenderer : public QObject {
    Q_OBJECT
public:
    static constexpr double gutterColumnWidth = 72;
    static constexpr double paddingLeft = 12;
    static constexpr int deferredLayoutMs = 24;
    static constexpr int wrapWidthQuietMs = 150;
    static constexpr int semanticTokensDebounceMs = 450;
    static constexpr int bracketPauseMs = 500;
    static constexpr qint64 exactWrapLimit = 512;
    static constexpr qint64 estimateSamples = 64;
    static constexpr qint64 layoutMapRebuildDelta = 501;
    // The edits kept for the next text path: the keys typed since the last
    // one come one notification each; past this many the texts are compared.
    static constexpr qsizetype unreadEditLimit = 1024;
    static constexpr qint64 cachePruneThreshold = 3000;
    static constexpr qint64 cachePruneMargin = 400;
    static constexpr int scrollToLineAnimationMs = 300;
    static constexpr int hoverDelayMs = 600;
    static constexpr double dragSlop = 6;
    static constexpr double selectedLineBreakWidth = 8;
    static constexpr double caretWidth = 1.5;
    static constexpr qint64 guideLookbackLines = 500;

    CodeFieldRenderer(ScrivelController* controller, ScrivelScrollController* vscrollController,
        ScrivelScrollController* hscrollController, QObject* parent = nullptr);
    ~CodeFieldRenderer() override;

    // --- Settings: each compares first; a change clears what depends on it
    // and asks for layout, paint or both ---
    void setTextStyle(const ScrivelTextStyle& style);
    void setEditorTheme(const ScrivelEditorTheme& theme);
    void setLineWrap(bool wrap);
    void setEnableFolding(bool enable);
    void setEnableGuideLines(bool enable);
    void setColumnRulerColumns(const QList<int>& columns);
    void setHasFocus(bool focused);
    bool hasFocus() const { return m_hasFocus; }
    void setWindowSize(QSizeF size);
    void setGutterStyle(const GutterStyle& style);
    void setSelectionStyle(const CodeSelectionStyle& style);
    void setReadOnly(bool readOnly);
    bool readOnly() const { return m_readOnly; }
    void setEnableGutterDivider(bool enable);
    // The document's path; its file URI keys the code actions of the gutter.
    void setFilePath(const QString& path);
    // Stands for the language-server connection (and its configuration).
    void setHasLanguageServer(bool has);
    // The server's language id of the document (link rules per language).
    void setLanguageId(const QString& languageId);
    void setDefinitionLinkStyle(const DefinitionLinkStyle& style);
    // The window asks for reduced motion: folds switch without animation.
    void setReducedMotion(bool reduced);
    const QString& filePath() const { return m_filePath; }
    bool hasLanguageServer() const { return m_hasLanguageServer; }
    void updateDiagnostics(const QList<LspErrors>& diagnostics);

    // Values shared with the editor control (its popups watch them).
    const std::shared_ptr<ScrivelEditorNotifiers>& notifiers() const { return m_notifiers; }
    void setNotifiers(std::shared_ptr<ScrivelEditorNotifiers> notifiers) { m_notifiers = std::move(notifiers); }
    // The platform text input the caret and composing rectangles go to; none
    // (the default) sends nothing. Not owned; the editor control outlives it.
    void setTextInput(CodeFieldTextInput* input);
    // The caret blink (the caret shows while above 0.5) and the line flash.
    ScrivelAnimation* caretBlinkController() const { return m_caretBlink; }
    bool lineWrap() const { return m_lineWrap; }
    bool enableFolding() const { return m_enableFolding; }

    bool needsLayout() const { return m_needsLayout; }

    // --- Layout and paint ---
    QSizeF performLayout(const LayoutConstraints& constraints);
    QSizeF size() const { return m_size; }
    void paint(QPainter& painter, QPointF offset);

    // --- Geometry ---
    double lineHeight() const { return m_lineHeight; }
    // The width lines wrap at (infinite without wrapping).
    double wrapWidth() const { return m_wrapWidth; }
    // A line's top in content coordinates, below the folded lines when
    // foldsActive.
    double getLineYOffset(LineIndex line, bool foldsActive);
    // The number (from 1) of the line at a scroll offset, for the
    // scrollbar's label.
    int getScrollbarLineNumberAtScrollOffset(double y);
    ScrivelParagraphPtr buildParagraph(const QString& text, double width) const;

    // --- Folds ---
    bool hasActiveFolds();

    // --- Semantic tokens (code_area_semantic_tokens.cpp) ---
    // The highlighter the lines are laid out with (grammar and semantic
    // tokens).
    RenderLineHighlighter& highlighter() const { return *m_highlighter; }
    void applySemanticHighlightingGate(bool force = false);
    // The host's highlighting gate; unset answers ready.
    void setHighlightingGate(std::function<bool()> gate);
    // The language server's semantic-token request for a line range (the end
    // character is the last line's UTF-16 length); the answer callback takes
    // the tokens or an error text. Unset: no server, nothing is asked.
    using SemanticTokensAnswer = std::function<void(const QList<SemanticToken>& tokens, const QString& error)>;
    using SemanticTokensRequester
        = std::function<void(qint64 firstLine, qint64 lastLine, qint64 endCharacter, SemanticTokensAnswer answer)>;
    void setSemanticTokensRequester(SemanticTokensRequester requester);

    // Layout map bookkeeping, for the editor's checks (Testing).
    struct LayoutMapStats {
        int rebuilds = 0;
        int lineUpdates = 0;
        int lineInserts = 0;
        int lineRemovals = 0;
    };

    void detach();

    // --- Caret geometry, reveal and IME geometry ---
    // The caret rectangle the platform text input was last sent (box
    // coordinates), if any.
    const std::optional<QRectF>& imeCaretRect() const;
    // Forgets the rectangles last sent, so the next update sends them again.
    void forgetImeGeometry();
    // The mouse cursor for the last pointer position.
    Qt::CursorShape cursor();

    // --- Gutter ---
    // Folds or unfolds the range starting at the line (code_area_folds.cpp).
    void toggleFold(LineIndex line);
    // Offers a foldable range to the gutter (a chevron at its start line); a
    // range at the same start line is replaced.
    void addFoldRange(FoldRangePtr range);

    // --- Definition links (code_area_links.cpp) ---
    // The editor control calls this when a Command (definition-navigation)
    // key goes down or up; held: whether the modifier is held now.
    void onDefinitionNavigationModifierChanged(bool held);

    // --- Pointer input ---
    void handleEvent(const QMouseEvent& event);
    void onExit();

    // --- Language-service decorations (code_area_decorations.cpp) ---
    // Where highlights and inlay hints come from: the language session's,
    // unless another is given (screenshot views, checks).
    void setDecorationSource(std::shared_ptr<ScrivelDecorationSource> source);
    // The colour picker (the editor control's dialog) and the server's
    // colour presentations; without a picker a chip opens nothing.
    void setColorPicker(std::shared_ptr<ScrivelColorPicker> picker);
    void setColorPresentationSource(std::shared_ptr<ScrivelColorPresentationSource> source);

    // What the last paint drew (box coordinates), for the render checks
    // (Testing).
    struct PaintedFoldChip {
        QRectF rect;
        QString label;
    };
    struct PaintedGuide {
        QLineF line;
        bool active = false;
    };
    struct PaintedWave {
        QRectF segment; // x, y (the wave's middle) and width
        QColor color;
    };
    struct PaintedInlayHint {
        QRectF pill;
        QString text;
        bool italic = false;
    };

    // The test seam: the internals and paint records the render checks
    // read and drive.
    class Testing;

Q_SIGNALS:
    // What the box asks of the window it is shown in (the view calls
    // update()): a new layout, a whole repaint, or a repaint of a part of the
    // box in viewport coordinates; with nobody listening to the last, every
    // request repaints the box whole.
    void layoutRequested();
    void paintRequested();
    void paintRectRequested(QRectF area);
    // Asks the editor control for keyboard focus.
    void focusRequested();
    // A click on a gutter's code-action mark: the line and where to open.
    void codeActionPopupRequested(LineIndex line, QPointF position);

private:
    // Whether the window repaints a part of the box (it listens to
    // paintRectRequested).
    bool partialRepaints() const;

    void onControllerChange(const ScrivelChange& change);
    void scheduleAppearanceUpdate();
    void markNeedsLayout();
    void markNeedsPaint();
    void markNeedsPaintLine(qint64 line);
    double textAreaWidth() const;
    double scrollY() const;
    double viewportHeight() const;
    double hScroll() const;
    QColor backgroundColor() const;
    QColor textColor() const;
    // The text style's colour, else the theme's "root" one, else fallback.
    QColor textColorOr(QColor fallback) const;
    ScrivelParagraph::Style paragraphStyle() const;

    friend class CodeFieldPointerInput;
    std::unique_ptr<CodeFieldPointerInput> m_pointer;

    friend class CodeFieldPainter;
    std::unique_ptr<CodeFieldPainter> m_painter;

    friend class CodeFieldDecorations;
    std::unique_ptr<CodeFieldDecorations> m_decor;

    friend class CodeFieldFolding;
    std::unique_ptr<CodeFieldFolding> m_folding;

    friend class CodeFieldLayout;
    std::unique_ptr<CodeFieldLayout> m_layout;

    friend class CodeFieldCaret;
    std::unique_ptr<CodeFieldCaret> m_caret;

    friend class CodeFieldSemanticTokens;
    std::unique_ptr<CodeFieldSemanticTokens> m_semanticTokens;

    friend class CodeFieldTextPath;
    std::unique_ptr<CodeFieldTextPath> m_textPath;

    std::shared_ptr<ScrivelEditorNotifiers> m_notifiers = std::make_shared<ScrivelEditorNotifiers>();

    // The settings and geometry every part reads (code_area_*.cpp).
    double m_lineHeight = ScrivelParagraph::defaultLineHeight;
    double m_wrapWidth = std::numeric_limits<double>::infinity();
    bool m_suppressCaretReveal = false;
    bool m_appearanceUpdateScheduled = false;

    std::unique_ptr<RenderLineHighlighter> m_highlighter;

    QPointer<ScrivelController> m_controller;
    QPointer<ScrivelScrollController> m_vscroll;
    QPointer<ScrivelScrollController> m_hscroll;
    ScrivelTextStyle m_textStyle;
    ScrivelEditorTheme m_theme;
    bool m_lineWrap = false;
    bool m_enableFolding = true;
    bool m_enableGuideLines = true;
    QList<int> m_columnRulerColumns;
    bool m_hasFocus = false;
    QSizeF m_windowSize{1024, 680};
    QSizeF m_size;
    bool m_attached = true;
    bool m_needsLayout = true;
    int m_layoutRequests = 0;
    int m_paintRequests = 0;
    GutterStyle m_gutterStyle;
    CodeSelectionStyle m_selectionStyle;
    bool m_readOnly = false;
    bool m_enableGutterDivider = false;
    QString m_filePath;
    bool m_hasLanguageServer = false;
    ScrivelAnimation* m_caretBlink = nullptr;
};

// Reaches the render box's internals for the render checks and the render
// benchmark; production code goes through the public interface.
class CodeFieldRenderer::Testing {
public:
    explicit Testing(CodeFieldRenderer& renderer) : m_renderer(renderer) {}

    FoldingMap& foldRanges();
    void markFoldedLinesDirty();
    bool isLineFolded(qint64 line);
    qint64 findVisibleLineByYPosition(double y);
    double getWrappedLineHeight(qint64 line);
    CaretInfo getCaretInfo();
    CaretInfo getCaretInfoAtOffset(qint64 offset);
    qint64 getTextOffsetFromPosition(QPointF contentPoint, bool snapToGlyphUnderX = false);
    double lineFlashAlpha() const;
    bool layoutDeferred() const;
    bool cachedContentHeightExact() const;
    const std::optional<qint64>& flashLine() const;
    const QMap<qint64, QRectF>& codeActionIconRects() const;
    const QHash<qint64, double>& lineHeightCache() const;
    const QHash<qint64, ScrivelParagraphPtr>& paragraphCache() const;
    QStringList diagnosticBoxCacheKeys() const;
    FoldRangePtr getOrComputeFoldRange(qint64 line);
    double foldMotionRemainder() const;
    const std::vector<qint64>& foldMotionLines() const;
    std::optional<std::pair<qint64, qint64>> bracketPairAtCursor();
    static bool shouldShortenGuideToPreviousLine(const QString& text);
    quint64 goToDefinitionRequestId() const;
    void setDocumentSync(std::function<QCoro::Task<void>()> sync);

    // What the parts answer that the editor control does not ask.
    VisibleLineRange visibleLineRange(double scrollY, double viewportHeight);
    bool foldMotionActive() const;
    bool bracketHighlightPaused() const;
    // The underlined range, if any (document offsets, end exclusive).
    std::optional<TextRange> definitionLinkRange() const;
    // The slot a colour chip takes in front of its colour: 0.85 x font size + 4.
    double colorChipWidth() const;
    // The colour of the chip the last paint drew at a point, if any.
    std::optional<DocumentColor> documentColorAt(QPointF point) const;
    // Asks the server how to write the colour and replaces the text with it.
    QCoro::Task<void> applyColorChange(DocumentColor color, QColor chosen);
    void updateSemanticTokens(const QList<SemanticToken>& tokens, qint64 version);

    // Requests of layout and paint, and the layout map's bookkeeping.
    int layoutRequests() const { return m_renderer.m_layoutRequests; }
    int paintRequests() const { return m_renderer.m_paintRequests; }
    const LayoutMapStats& layoutMapStats() const;
    // The layout map's lines from top to bottom (content coordinates).
    ViewportFrame layoutFrame(double top, double bottom) const;

    // The paint records: what the last paint drew, in box coordinates.
    // The layers in order (by table row number).
    const QList<int>& lastPaintedLayers() const;
    // The line-number colour and the fold icon (true: folded chevron) each
    // line got, and where its number started (-1: not drawn).
    const QMap<qint64, QColor>& lastLineNumberColors() const;
    const QMap<qint64, bool>& lastFoldIcons() const;
    double lastLineNumberLeft(qint64 line) const;
    const QList<PaintedFoldChip>& lastFoldChips() const;
    const QList<PaintedGuide>& lastIndentGuides() const;
    const QList<double>& lastRulerXs() const;
    const QList<QRectF>& lastBracketBoxes() const;
    const QList<QRectF>& lastDefinitionLinkBars() const;
    const QList<QRectF>& lastSelectionRects() const;
    const QList<QRectF>& lastSearchRects() const;
    const QList<QRectF>& lastCaretRects() const;
    const QList<PaintedWave>& lastDiagnosticWaves() const;
    const QList<QRectF>& lastDocumentHighlightRects() const;
    const QList<PaintedInlayHint>& lastInlayHints() const;
    QList<QRectF> lastColorChipRects() const;

private:
    CodeFieldRenderer& m_renderer;
};
