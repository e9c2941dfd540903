#pragma once
// A word-wrapped label that keeps the heights it gave for each width. QLabel
// answers a height for a width by laying its whole text out at that width and
// then again at its own, and a transcript's layouts ask it the same widths
// over and over; the heights hold while the text, its format, the font, the
// style and the label's margins stay as they were.
//
// Its size hints, and its heights, are also kept for the whole program by
// what they depend on: QLabel's hints lay the text out at several widths the
// label is never shown at, and a transcript makes the same paragraphs again
// each time it scrolls back to them (and a chat repeats many of them).
//
// A word-wrapped rich text is measured on a document of the label's own
// that is laid out once for each width asked, as QLabel lays out its text
// for its sizes: QLabel lays its text out again at its own width after each
// size it measures, and lays the text it shows out anyway when it paints.
// Its ideal size leaves out the last of the layouts QTextDocument::adjustSize
// makes where that one cannot break a line otherwise (a text of blocks that
// the ideal width does not widen).
// Such a label also paints from that document, laid out at its width, as
// QLabel paints its own: QLabel reads and lays its text out for painting
// only once the label takes input (a hover, a press, the focus), and from
// then on, or while a selection is shown, the label paints as QLabel does.

#include <QHash>
#include <QLabel>

#include <memory>
#include <optional>

class QTextDocument;

class AiMeasuredLabel : public QLabel {
    Q_OBJECT
public:
    explicit AiMeasuredLabel(QWidget* parent = nullptr);
    explicit AiMeasuredLabel(const QString& text, QWidget* parent = nullptr);
    ~AiMeasuredLabel() override;

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // What a size depends on besides the width and the style.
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
        Qt::TextInteractionFlags interaction;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool buddy = false;
        int dpiX = 0;
        int dpiY = 0;
        bool operator==(const Basis& other) const;
    };

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Basis basis() const;
    // The basis now; what was kept for another one is dropped.
    const Basis& currentBasis() const;
    // The label shows text (no picture): its sizes follow from its basis.
    bool showsText() const;
    void takeHints() const;
    // The text is a word-wrapped rich text that the label's own document
    // measures as QLabel would: no picture, buddy or image.
    bool measuresItself() const;
    // QLabel's size of the text laid out at `width` (below 0: its ideal
    // width), measured on the label's own document. With `unwrappedHeight`:
    // the ideal size's measure sets it where the text breaks no line at its
    // first width, and a measure at a width no narrower than that one takes
    // its height from it (the width it gives then is not the text's).
    QSize measuredSizeForWidth(int width, std::optional<qreal>* unwrappedHeight = nullptr) const;
    QTextDocument& measuringDocument() const;
    // What QLabel paints now is what the measuring document shows: no
    // selection, no focus (a cursor or a focused link), no style sheet.
    bool paintsItself() const;
    // The part of the label QLabel lays its text out in.
    QRect documentRect() const;

    mutable Basis m_basis;
    mutable QHash<int, int> m_heights;
    mutable bool m_hasHints = false;
    mutable QSize m_hint;
    mutable QSize m_minimumHint;
    // The text as QLabel lays it out, for measuring only; dropped with the basis.
    mutable std::unique_ptr<QTextDocument> m_measuring;
};
