#pragma once
// A word-wrapped label that keeps the heights it gave for each width. QLabel
// answers a height for a width by laying its whole text out at that width and
// then again at its own, and a transcript's layouts ask it the same widths
// over and over; the heights hold while the text, its format, the font, the
// style and the label's margins stay as they were.

#include <QHash>
#include <QLabel>

class AiMeasuredLabel : public QLabel {
    Q_OBJECT
public:
    explicit AiMeasuredLabel(QWidget* parent = nullptr);
    explicit AiMeasuredLabel(const QString& text, QWidget* parent = nullptr);

    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;

private:
    // What a height depends on besides the width and the style.
    struct Basis {
        QString text;
        QFont font;
        Qt::TextFormat format = Qt::AutoText;
        Qt::Alignment alignment;
        bool wordWrap = false;
        int margin = 0;
        int indent = 0;
        int frame = 0;
        QMargins contents;
        QSize minimum;
        bool operator==(const Basis& other) const;
    };
    Basis basis() const;

    mutable Basis m_basis;
    mutable QHash<int, int> m_heights;
};
