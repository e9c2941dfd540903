#pragma once
// The composer's multi-line text field: between 1 and 15 visible lines (it
// grows with its text, then scrolls), no frame, the kit's size-12 text.
// Enter or keypad Enter without Shift submits while submitting is on, and
// inserts nothing; Shift+Enter always inserts a line break at the caret.
// Programmatic text changes (setPromptText) are not reported as edits.

#include <QPlainTextEdit>
#include <QPointer>

class AiComposerPromptField : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int minLines = 1;
    static constexpr int maxLines = 15;

    explicit AiComposerPromptField(QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    // The selection's extent.
    int caret() const { return textCursor().position(); }
    // Sets the text and a collapsed caret (clamped) without an edit report.
    void setPromptText(const QString& text, int caret);
    void setSubmitOnEnter(bool on) { m_submitOnEnter = on; }
    bool submitOnEnter() const { return m_submitOnEnter; }
    // The hint and whether it shows in the accent colour instead of the muted one.
    void setHint(const QString& hint, bool accent);
    int visibleLines() const;

Q_SIGNALS:
    // A user edit, with the new text.
    void edited(const QString& text);
    void submitted();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitHeight();
    // The kit's text sizes follow the window's height.
    void applyTextSize();

    bool m_submitOnEnter = true;
    bool m_settingText = false;
    QPointer<QWidget> m_window;
};
