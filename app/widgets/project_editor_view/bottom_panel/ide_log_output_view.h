#pragma once
// Stand-in for the IDE's read-only log view until the bottom panel's
// view lands (sections split at blank lines in a lazy list): the whole text in
// one selectable monospace view with the standard copy menu, a dim
// placeholder when the text is blank, and the height of its content when
// shrink-wrapped. The scroll position lives with the view.

#include <QPlainTextEdit>

class IdeLogOutputView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit IdeLogOutputView(bool shrinkWrap, QWidget* parent = nullptr);

    void setLogText(const QString& text);
    void setEmptyText(const QString& text);
    QString logText() const { return m_text; }
    // The shown text is the placeholder (the log is blank).
    bool showsPlaceholder() const;
    void scrollToEnd();
    // The height that shows every line.
    int contentHeight() const;

private:
    void refresh();

    bool m_shrinkWrap = false;
    QString m_text;
    QString m_emptyText;
};
