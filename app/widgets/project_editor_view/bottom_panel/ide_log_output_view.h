#pragma once
// The IDE's read-only log view (the build log and the assistant's shell
// output): the text split at blank lines into sections, a divider above
// every section but the first, each line coloured by its kind with a 3-px bar
// of the kind's colour in the gutter at its left, in one selectable monospace
// view with the standard copy menu. Terminal control sequences in a line are
// interpreted (colour and weight) and not shown. A blank text shows only the
// dimmed placeholder. Shrink-wrapped, the view asks for the height of its
// content. The reader's scroll place is kept across updates.

#include "services/ide/ide_log_line_classifier.h"
#include "services/ide/ide_terminal_ansi_helper.h"

#include <QList>
#include <QPlainTextEdit>
#include <QStringList>

class IdeLogOutputView : public QPlainTextEdit {
    Q_OBJECT
public:
    // The gutter: 6 px of margin, the 3-px bar, 5 px before the text.
    static constexpr int gutterBarMargin = 6;
    static constexpr int gutterBarWidth = 3;
    static constexpr int gutterBarGap = 5;
    static constexpr int gutterWidth = gutterBarMargin + gutterBarWidth + gutterBarGap;

    // One row of the view as shown: the line's kind (a divider row is
    // normal) and its text in styled runs, control sequences taken out.
    struct ShownLine {
        IdeLogLineKind kind = IdeLogLineKind::normal;
        QList<IdeStyledSpan> spans;
    };

    explicit IdeLogOutputView(bool shrinkWrap, QWidget* parent = nullptr);

    // Lines that are blank after trimming close a section and are dropped;
    // every other line is kept as it is. No section is empty.
    static QList<QStringList> splitSections(const QStringList& lines);

    void setLogText(const QString& text);
    void setEmptyText(const QString& text);
    QString logText() const { return m_text; }
    // The shown text is the placeholder (the log is blank).
    bool showsPlaceholder() const;
    const QList<QStringList>& sections() const { return m_sections; }
    void scrollToEnd();
    // The height that shows every line.
    int contentHeight() const;
    // The rows of the view, by block number.
    const QList<ShownLine>& shownLines() const { return m_shownLines; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Gutter;

    void refresh();
    void paintGutter(QPaintEvent* event);

    bool m_shrinkWrap = false;
    QString m_text;
    QString m_emptyText;
    QList<QStringList> m_sections;
    QList<int> m_dividerBlocks; // the empty block between two sections
    QList<ShownLine> m_shownLines;
    Gutter* m_gutter = nullptr;
};
