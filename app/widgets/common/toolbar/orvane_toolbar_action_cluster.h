#pragma once
// A framed group of toolbar buttons separated by thin dividers. Only visible
// children count: a hidden child, or an empty placeholder (a plain widget of
// size 0 x 0 without content, see placeholder()), is left out. With no visible
// child the cluster takes no room and draws nothing; with one it shows that
// child alone, without frame; with two or more it draws the frame (`surface`
// at 0.72, 2-px `hairline` outline, 8-px corners) around a 34-px row whose
// children fill its height, with a 2-px `hairline` divider, inset 6 px top and
// bottom, between neighbours. The cluster follows its children being shown and
// hidden.

#include <QList>
#include <QWidget>

class OrvaneToolbarActionCluster : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 34;
    static constexpr double cornerRadius = 8.0;
    static constexpr double rowCornerRadius = 6.0;
    static constexpr int dividerWidth = 2;
    static constexpr int dividerInset = 6;

    explicit OrvaneToolbarActionCluster(const QList<QWidget*>& children, QWidget* parent = nullptr);

    // What takes a hidden button's place: an empty widget of size 0 x 0.
    static QWidget* placeholder();
    static bool isPlaceholder(const QWidget* widget);

    QList<QWidget*> visibleChildren() const;
    // Whether the frame and dividers are drawn (two or more visible children).
    bool isFramed() const { return visibleChildren().size() >= 2; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {sizeHint().width(), 0}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();
    int frameWidth() const;
    // The row's height inside the frame: 34, or less when the cluster is squeezed.
    int innerHeight() const;

    QList<QWidget*> m_children;
    QWidget* m_row; // the framed row; clips its children to rounded corners
    bool m_arranging = false;
};
