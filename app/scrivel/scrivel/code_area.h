#pragma once
// The editor's render box: lays out and paints the document of one
// ScrivelController line by line, with folds and optional wrapping, keeps the
// per-line caches and the native layout map in step with the document, and
// spreads expensive work over timers and frames.
//
// Geometry: content coordinates start at the first character of the first
// line; the box adds the 72 px gutter and 12 px left padding; paint subtracts
// both scroll offsets itself (the viewport never moves the box).
//
// The class is the render box that the editor's layout and painting share;
// later layers (gutter, selection, decorations, pointer input, fold motion)
// read its fields directly.

#include "scrivel/native/editor_core_bridge.h"
#include "scrivel/scrivel/fold_range.h"
#include "scrivel/scrivel/paragraph.h"
#include "scrivel/scrivel/render_line_highlighter.h"
#include "scrivel/scrivel/text_selection.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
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
class QPainter;
class ScrivelController;
class ScrivelScrollController;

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

// The range of lines one paint pass touches.
struct VisibleLineRange {
    qint64 firstLine = 0;
    qint64 lastLine = -1; // inclusive
    double firstY = 0;    // content top of firstLine
};

// Box constraints handed to performLayout; infinity means unbounded.
struct LayoutConstraints {
    double maxWidth = std::numeric_limits<double>::infinity();
    double maxHeight = std::numeric_limits<double>::infinity();
};

class CodeFieldRenderer : public QObject {
    Q_OBJECT
public:
    static constexpr double kGutterWidth = 72;
    static constexpr double kPaddingLeft = 12;
    static constexpr int kDeferredLayoutMs = 24;
    static constexpr int kWrapWidthQuietMs = 150;
    static constexpr int kSemanticTokensDebounceMs = 450;
    static constexpr int kBracketPauseMs = 500;
    static constexpr qint64 kExactWrapLimit = 512;
    static constexpr qint64 kEstimateSamples = 64;
    static constexpr qint64 kLayoutMapRebuildDelta = 501;
    static constexpr qint64 kCachePruneThreshold = 3000;
    static constexpr qint64 kCachePruneMargin = 400;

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
    void setWindowSize(QSizeF size);
    bool lineWrap() const { return m_lineWrap; }
    bool enableFolding() const { return m_enableFolding; }

    // The window asks for layout and paint through these (the view calls
    // update()); counts are kept for the editor's own checks.
    std::function<void()> onNeedsLayout;
    std::function<void()> onNeedsPaint;
    int layoutRequests() const { return m_layoutRequests; }
    int paintRequests() const { return m_paintRequests; }
    bool needsLayout() const { return m_needsLayout; }

    // --- Layout and paint ---
    QSizeF performLayout(const LayoutConstraints& constraints);
    QSizeF size() const { return m_size; }
    void paint(QPainter& painter, QPointF offset);
    void _paintSourceLineText(QPainter& painter, qint64 line, QPointF offset, double contentY);
    VisibleLineRange visibleLineRange(double scrollY, double viewportHeight);
    // The layers the last paint drew, in order (by table row number).
    const QList<int>& lastPaintedLayers() const { return m_paintedLayers; }

    // --- Geometry ---
    double lineHeight() const { return _lineHeight; }
    double _getLineYOffset(qint64 line, bool hasActiveFolds);
    double _getWrappedLineHeight(qint64 line);
    double _estimateWrappedHeight(qint64 count);
    qint64 _findVisibleLineByYPosition(double y);
    qint64 _firstVisibleLineAtY(bool hasActiveFolds, double y);
    qint64 getScrollbarLineNumberAtScrollOffset(double y);
    double _getLineWidth(qint64 line);
    ScrivelParagraphPtr _buildParagraph(const QString& text, double width) const;
    ScrivelParagraphPtr _buildHighlightedParagraph(qint64 line, const QString& text, double width) const;

    // --- Folds ---
    void _ensureFoldedLineCacheValid();
    bool _hasActiveFolds();
    bool _isLineFolded(qint64 line);
    void _markFoldedLinesDirty();

    // --- Semantic tokens ---
    void updateSemanticTokens(const QList<SemanticToken>& tokens, qint64 version);
    void applySemanticHighlightingGate(bool force = false);
    // The answer of the host's highlighting gate; unset answers ready.
    std::function<bool()> highlightingGate;
    // The language server's semantic-token request for a line range (the end
    // character is the last line's UTF-16 length); the answer callback takes
    // the tokens or an error text. Unset: no server, nothing is asked.
    using SemanticTokensAnswer = std::function<void(const QList<SemanticToken>& tokens, const QString& error)>;
    std::function<void(qint64 firstLine, qint64 lastLine, qint64 endCharacter, SemanticTokensAnswer answer)>
        semanticTokensRequester;

    // --- Layout map bookkeeping, for the editor's checks ---
    struct LayoutMapStats {
        int rebuilds = 0;
        int lineUpdates = 0;
        int lineInserts = 0;
        int lineRemovals = 0;
    };
    const LayoutMapStats& layoutMapStats() const { return m_layoutMapStats; }
    void _rebuildLayoutMap();
    void _updateLayoutMapLine(qint64 line);

    void detach();

    // --- Fields shared with the painting and input layers ---
    double _lineHeight = ScrivelParagraph::kLineHeight;
    double _wrapWidth = std::numeric_limits<double>::infinity();
    double _maxLineWidth = 0;
    bool _hasCachedContentHeight = false;
    bool _cachedContentHeightExact = false;
    double _cachedContentHeight = 0;
    qint64 _cachedContentHeightLineCount = 0;
    bool _layoutDeferred = false;
    qint64 _lineCount = 0;
    std::optional<QString> _lastText;
    qint64 _lastTextVersion = -1;
    qint64 _lastDocumentVersionForLinks = -1;
    bool _suppressCaretReveal = false;
    bool _caretSyncScheduled = false;
    bool _appearanceUpdateScheduled = false;
    std::optional<TextSelection> _lastSelection;
    bool _caretBlinkOn = true;
    std::optional<bool> _semanticHighlightingReady;
    qint64 _lastSemanticTokensVersion = -1;
    qint64 _lastSemanticTokensStartLine = -1;
    qint64 _lastSemanticTokensEndLine = -1;
    qint64 _semanticTokensRequestId = 0;
    qint64 _semanticTokensAppliedVersion = -1;
    int _highlighterVersionSeen = -1;
    std::optional<qint64> _flashLine;

    FoldingMap _foldRanges;
    std::set<qint64> _foldedLines;
    std::vector<qint64> _foldedLinesSorted;
    bool _hasActiveFoldsCached = false;
    bool _foldedLineCacheDirty = true;

    QHash<qint64, QString> _lineTextCache;
    QHash<qint64, double> _lineWidthCache;
    QHash<qint64, ScrivelParagraphPtr> _paragraphCache;
    QHash<qint64, double> _lineHeightCache;
    QHash<QString, double> _lineYOffsetCache;
    QHash<qint64, int> _leadingIndentCache;
    QHash<qint64, qint64> _bracketMatchCache;
    QHash<qint64, int> _indentGuideCache;
    QHash<qint64, int> _caretInfoCache;
    QHash<QString, double> _textMeasureCache;
    QHash<qint64, int> _diagnosticBoxCache;
    QHash<qint64, int> _searchHighlightBoxCache;

    std::unique_ptr<RenderLineHighlighter> _highlighter;
    LayoutMap _layoutMap;

Q_SIGNALS:
    // The caret should be brought into view (the caret layer does the scroll).
    void caretRevealRequested();

private:
    void _onControllerChange();
    void textChangePath();
    void _deferLayout(qint64 delta);
    void scheduleCaretSyncAfterLayout();
    void scheduleAppearanceUpdate();
    void revealCaret();
    void shiftFoldRanges(qint64 changeLine, qint64 delta);
    void _rebuildFoldedLineCache();
    qint64 hiddenLinesBelow(qint64 line);
    void _pruneViewportCaches(qint64 firstLine, qint64 lastLine);
    void _scheduleVisibleSemanticTokens(qint64 firstLine, qint64 lastLine);
    void clearLineCaches();
    void clearFromLine(qint64 line);
    void markNeedsLayout();
    void markNeedsPaint();
    double textAreaWidth() const;
    double scrollY() const;
    double viewportHeight() const;
    double hScroll() const;
    QColor backgroundColor() const;
    QColor textColor() const;
    ScrivelParagraph::Style paragraphStyle() const;
    ScrivelParagraphPtr paragraphForLine(qint64 line, double layoutWidth, bool* built);
    void paintSourceLines(QPainter& painter, QPointF offset, const VisibleLineRange& range, bool foldsActive);
    void paintLayer(int row);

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
    double m_pendingWrapWidth = 0;
    bool m_attached = true;
    bool m_needsLayout = true;
    int m_layoutRequests = 0;
    int m_paintRequests = 0;
    LayoutMapStats m_layoutMapStats;
    QList<int> m_paintedLayers;
    std::unique_ptr<AppTimer> m_deferredLayoutTimer;
    std::unique_ptr<AppTimer> m_wrapWidthTimer;
    std::unique_ptr<AppTimer> m_semanticTokensTimer;
    std::unique_ptr<AppTimer> m_bracketPauseTimer;
};
