#pragma once
// Lays a toolbar out around the window buttons in the top-left corner, which
// take `windowButtonsReserve` pixels from the left edge: the window buttons'
// reserve (DesktopWindowHelper::trafficLightReserve, 78) on a window whose
// buttons float over its content, 0 on a window with a title bar of its own.
//
// Two lines (singleRow false): the main content spans from the reserve to the
// right edge, 12 to 46 px from the top; the leading element sits on a second
// line, from 8 px from the left to 12 px from the right and 32 to 58 px from the
// top, left-aligned and vertically centred, drawn over the main content.
// One line (singleRow true): one row from the reserve to the right edge, 12 to
// 46 px from the top: an 8-px gap, the leading element, then (with a title) a
// 10-px gap and the title, which shrinks when room is short, and the main
// content filling the rest.

#include <QWidget>

class OrvaneMacOsSplitToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowTop = 12;
    static constexpr int rowBottom = 46;
    static constexpr int leadingTop = 32;
    static constexpr int leadingBottom = 58;
    static constexpr int leadingLeft = 8;
    static constexpr int leadingRightInset = 12;
    static constexpr int singleRowLeadingGap = 8;
    static constexpr int titleGap = 10;

    // The reserve of this platform's main window.
    static int platformWindowButtonsReserve();

    OrvaneMacOsSplitToolbar(QWidget* leading, QWidget* mainContent, QWidget* title = nullptr, bool singleRow = false,
                            QWidget* parent = nullptr);

    void setWindowButtonsReserve(int reserve);
    int windowButtonsReserve() const { return m_reserve; }
    bool singleRow() const { return m_singleRow; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void arrange();

    QWidget* m_leading;
    QWidget* m_main;
    QWidget* m_title;
    bool m_singleRow;
    int m_reserve;
};
