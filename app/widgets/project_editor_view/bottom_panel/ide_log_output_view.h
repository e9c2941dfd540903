#pragma once
// The IDE's read-only log view (the build log and the assistant's shell
// output): the text split at blank lines into sections, a divider above
// every section but the first, each line coloured by its kind, in one
// selectable monospace view with the standard copy menu. A blank text shows
// only the dimmed placeholder. Shrink-wrapped, the view asks for the height
// of its content. The reader's scroll place is kept across updates.

#include <QList>
#include <QPlainTextEdit>
#include <QStringList>

class IdeLogOutputView : public QPlainTextEdit {
    Q_OBJECT
public:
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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    bool m_shrinkWrap = false;
    QString m_text;
    QString m_emptyText;
    QList<QStringList> m_sections;
    QList<int> m_dividerBlocks; // the empty block between two sections
};
