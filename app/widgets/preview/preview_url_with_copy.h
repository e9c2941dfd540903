#pragma once
// One preview address in a row with a copy button: the address in the
// monospaced face (12 px, muted, one line, cut with an ellipsis to the width
// less 40 px), a gap of 8, and an icon button (16 px icon in a 28 px square)
// that copies the address as plain text. The button shows a check mark and
// "Copied" for 1400 ms after a copy, then the copy icon and "Copy URL" again.

#include <QWidget>

class DialogCloseButton;
class QLabel;

class PreviewUrlWithCopy : public QWidget {
    Q_OBJECT
public:
    static constexpr int copiedMs = 1400;
    static constexpr int reservedWidth = 40;

    explicit PreviewUrlWithCopy(QString url, QWidget* parent = nullptr);

    bool isCopied() const { return m_copied; }
    DialogCloseButton* button() const { return m_button; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void copy();
    void setCopied(bool copied);
    void elide();

    QString m_url;
    QLabel* m_text = nullptr;
    DialogCloseButton* m_button = nullptr;
    bool m_copied = false;
};
