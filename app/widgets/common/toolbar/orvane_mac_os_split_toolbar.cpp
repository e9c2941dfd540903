/*
 * Positions up to three child widgets by hand, without a QLayout. All placement happens in
 * arrange(), which runs on a resize, on a changed child hint and on a new window-button reserve.
 * sizeHint() adds up the same gaps and widths that arrange() uses, so the two must be changed
 * together. Any of the three children may be null.
 */
#include "widgets/common/toolbar/orvane_mac_os_split_toolbar.h"

#include "widgets/common/ui_utils/window/desktop_window_helper.h"
#include "widgets/common/effective_size_hint.h"

#include <QEvent>

int OrvaneMacOsSplitToolbar::platformWindowButtonsReserve()
{
    return DesktopWindowHelper::windowButtonsReserve();
}

OrvaneMacOsSplitToolbar::OrvaneMacOsSplitToolbar(QWidget* leading, QWidget* mainContent, QWidget* title,
                                                 bool singleRow, QWidget* parent)
    : QWidget(parent), m_leading(leading), m_main(mainContent), m_title(title), m_singleRow(singleRow),
      m_reserve(platformWindowButtonsReserve())
{
    // The toolbar becomes the parent, and so the owner, of each child given.
    for (QWidget* child : {m_main, m_title, m_leading})
        if (child)
            child->setParent(this);
    if (m_leading)
        m_leading->raise(); // over the main content where the two lines overlap
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void OrvaneMacOsSplitToolbar::setWindowButtonsReserve(int reserve)
{
    // A negative reserve counts as none.
    m_reserve = qMax(0, reserve);
    arrange();
}

QSize OrvaneMacOsSplitToolbar::sizeHint() const
{
    // In two-line mode only the main content adds width, as the leading element has a line of its
    // own: a reserve of 78 and a main hint of 300 give 378 x 58. In one line, a leading element of
    // 80 and a title of 120 bring that to 78 + 300 + 8 + 80 + 10 + 120 = 596, at height 46.
    int width = m_reserve + (m_main ? effectiveSizeHint(m_main).width() : 0);
    if (m_singleRow) {
        width += singleRowLeadingGap + (m_leading ? effectiveSizeHint(m_leading).width() : 0);
        if (m_title)
            width += titleGap + effectiveSizeHint(m_title).width();
    }
    return {width, m_singleRow ? rowBottom : leadingBottom};
}

bool OrvaneMacOsSplitToolbar::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest)
        arrange(); // a child's size hint changed (a new label)
    return QWidget::event(event);
}

void OrvaneMacOsSplitToolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void OrvaneMacOsSplitToolbar::arrange()
{
    // At a width of 976 and a reserve of 78, the row starts at x = 78 and is 898 wide and 34 high.
    const QRect row(m_reserve, rowTop, qMax(0, width() - m_reserve), rowBottom - rowTop);
    if (!m_singleRow) {
        if (m_main)
            m_main->setGeometry(row);
        // This line ignores the reserve and begins near the left edge. It shares the pixels from
        // 32 to 46 with the row above.
        const QRect line(leadingLeft, leadingTop, qMax(0, width() - leadingLeft - leadingRightInset),
                         leadingBottom - leadingTop);
        int x = line.left();
        if (m_leading) {
            const QSize hint = effectiveSizeHint(m_leading);
            const int w = qMin(hint.width(), line.width());
            const int h = qMin(hint.height(), line.height());
            // Centred in the 26-px line: a hint 20 high is placed at y = 32 + 3 = 35.
            m_leading->setGeometry(x, line.top() + (line.height() - h) / 2, w, h);
            x += w;
        }
        if (m_title) {
            // No screen shows a title in two-line mode; it follows the leading element.
            x += titleGap;
            const QSize hint = effectiveSizeHint(m_title);
            // QRect::right() is the last pixel inside the rectangle, so 1 is added to get the
            // edge.
            const int w = qMax(0, qMin(hint.width(), line.right() + 1 - x));
            const int h = qMin(hint.height(), line.height());
            m_title->setGeometry(x, line.top() + (line.height() - h) / 2, w, h);
        }
        return;
    }
    int x = row.left() + singleRowLeadingGap;
    // The edge just past the row, computed from the width to avoid that same off-by-one.
    const int right = row.left() + row.width();
    if (m_leading) {
        const QSize hint = effectiveSizeHint(m_leading);
        const int w = qMin(hint.width(), qMax(0, right - x));
        const int h = qMin(hint.height(), row.height());
        m_leading->setGeometry(x, row.top() + (row.height() - h) / 2, w, h);
        x += w;
    }
    if (m_title) {
        x += titleGap;
        const int mainMinimum = m_main ? m_main->minimumSizeHint().width() : 0;
        const QSize hint = effectiveSizeHint(m_title);
        // The title gives way before the main content does. With right = 600, x = 176 and a main
        // minimum of 300, a title wanting 200 gets 124, and the main content keeps exactly 300. A
        // widget without a minimum hint reports -1, which the inner qMax turns into 0.
        const int w = qMax(0, qMin(hint.width(), right - x - qMax(0, mainMinimum)));
        const int h = qMin(hint.height(), row.height());
        m_title->setGeometry(x, row.top() + (row.height() - h) / 2, w, h);
        x += w;
    }
    // The main content comes last because it takes whatever width is left, at the full row height.
    if (m_main)
        m_main->setGeometry(x, row.top(), qMax(0, right - x), row.height());
}
