#pragma once
// The rounded frame of an editor-screen zone: filled with the panel colour,
// a 2-px border, 12-px corners, the child clipped to the rounded shape.

#include <QMargins>
#include <QPointer>
#include <QWidget>

class IdePanelShell : public QWidget {
    Q_OBJECT
public:
    // fill: the child takes the frame's whole size; otherwise it keeps its
    // natural height at the top, as wide as the frame.
    IdePanelShell(QWidget* child, QMargins margin = {}, bool fill = true, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    QRect frameRect() const;
    // Gives the child back (unparented).
    QWidget* takeChild();
    // Replaces the child; the old one is deleted.
    void setChild(QWidget* child);
    // Places the child again after its own height changed.
    void placeChild();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:

    QPointer<QWidget> m_child;
    QMargins m_margin;
    bool m_fill;
};
