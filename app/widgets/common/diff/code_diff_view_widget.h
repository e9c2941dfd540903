#pragma once
// A read-only line diff: one row per diff line with a coloured bar, the line
// number, a "+", "-" or blank marker and the code, optionally coloured by the
// file's language with the changed characters of a replaced line marked. The
// view can be held to a height, lay out only the rows in view, and end with a
// hint row telling how many changed lines are not shown.
//
// Rows are painted, not widgets: CodeDiffLineRow lays out and paints one row
// and is shared with every other diff view (the editor's review builds its rows
// from it and from codeDiffLineNumberGutterWidth). One gutter width serves all
// rows of a view and is worked out once per set of lines.

#include "kernels/diff/ai_diff_line.h"
#include "kernels/diff/intra_line_diff_helper.h"
#include "services/ide/code_editor_theme_palette.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QScrollBar;
class QTextLayout;

// The width of the line-number column: room for the widest number of the lines
// (the new number, else the old; lines with neither do not count; at least one
// digit) at 0.65 of the font size per figure, plus 6 before and 2 after.
int codeDiffLineNumberGutterWidth(const QList<AiDiffLine>& lines, double fontSize);

// What every row of one view shares.
struct CodeDiffRowStyle {
    QString filePath;
    double fontSize = 11;
    double lineHeight = 1.45;
    CodeEditorThemePalette palette;
    bool highlight = false;
    int gutterWidth = 16;
};

class CodeDiffLineRow {
public:
    static constexpr double barWidth = 4;
    static constexpr double markerWidth = 14;
    static constexpr double codeRightInset = 8;

    CodeDiffLineRow(AiDiffLine line, QList<IntraLineRange> inlineRanges, bool forceContext);
    ~CodeDiffLineRow();
    CodeDiffLineRow(CodeDiffLineRow&&) noexcept;
    CodeDiffLineRow& operator=(CodeDiffLineRow&&) noexcept;

    const AiDiffLine& line() const { return m_line; }
    const QList<IntraLineRange>& inlineRanges() const { return m_ranges; }
    // The kind the row is drawn as: context under forceContext.
    AiDiffLineType shownKind() const;
    // "+", "-" or " ".
    QString marker() const;
    // The new number for a shown added line, else the old one or the new one.
    std::optional<int> shownNumber() const;

    // Lays the row out for `width` (again only when the width or style
    // changed) and answers its height. A long line wraps inside the code column.
    double layout(double width, const CodeDiffRowStyle& style);
    bool isLaidOut() const { return m_layout != nullptr || m_separatorHeight > 0; }
    // The height of the last layout.
    double height() const { return m_height; }
    // The number of text lines the code took in the last layout.
    int codeLineCount() const;
    void paint(QPainter& painter, QPointF topLeft, double width, const CodeDiffRowStyle& style) const;

private:
    AiDiffLine m_line;
    QList<IntraLineRange> m_ranges;
    bool m_forceContext = false;
    std::unique_ptr<QTextLayout> m_layout;
    double m_laidOutWidth = -1;
    double m_height = 0;
    double m_separatorHeight = 0;
};

class CodeDiffViewWidget : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString filePath;
        QList<AiDiffLine> lines;
        std::optional<double> maxHeight;
        bool showTruncationHint = false;
        int hiddenLineCount = 0;
        std::function<void()> onExpand;
        double fontSize = 11;
        double lineHeight = 1.45;
        CodeEditorThemePalette palette;
        bool highlight = false;
        bool lazyRows = false;
        // Set when several views share one gutter (the editor's review).
        std::optional<int> gutterWidth;
    };

    explicit CodeDiffViewWidget(QWidget* parent = nullptr);
    ~CodeDiffViewWidget() override;

    void setOptions(Options options);
    const Options& options() const { return m_options; }

    // "··· N more changed line(s)", or empty when no hint row is shown.
    QString truncationHintText() const;
    static QString truncationHintText(int hiddenLineCount);
    // Rows built lazily: lazyRows with a maxHeight.
    bool isLazy() const { return m_options.lazyRows && m_options.maxHeight.has_value(); }
    int gutterWidth() const { return m_style.gutterWidth; }
    const CodeDiffLineRow& row(int index) const { return m_rows.at(std::size_t(index)); }
    int rowCount() const { return int(m_rows.size()); }
    // Rows laid out so far (a lazy view lays out only the rows it showed).
    int laidOutRowCount() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool showsHint() const { return m_options.showTruncationHint && m_options.hiddenLineCount > 0; }
    double hintHeight() const;
    double codeWidth() const;
    // The height of all rows, laid out (lazy rows not laid out count one line).
    double contentHeight() const;
    double estimatedRowHeight() const;
    double rowHeightNow(int index) const;
    QRectF hintRect() const;
    void updateScrollRange();
    int scrollOffset() const;

    Options m_options;
    CodeDiffRowStyle m_style;
    mutable std::vector<CodeDiffLineRow> m_rows;
    QScrollBar* m_scrollBar = nullptr;
};
