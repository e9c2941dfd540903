#pragma once
// A wrapped plain-text label cut to at most `maxLines` lines at its width,
// the last shown line ending in an ellipsis when text was left out.

#include <QLabel>

class AiClampedLabel : public QLabel {
    Q_OBJECT
public:
    AiClampedLabel(const QString& text, int maxLines, QWidget* parent = nullptr);
    QString fullText() const { return m_text; }
    // The lines shown at `width`.
    static QStringList clamp(const QString& text, const QFontMetrics& metrics, int width, int maxLines);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_text;
    int m_maxLines;
};
