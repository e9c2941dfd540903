/*
 * Places widgets in one line with a small custom layout, optionally inside a tray. The row's
 * constructor only builds the widget tree; ChipRowLayout does the measuring and placing whenever
 * Qt asks for a size or sets a geometry. Both jobs work from the same list of visible items, so a
 * hidden chip takes up neither a slot nor a gap.
 */
#include "widgets/common/option_chip/orvane_option_chip_row.h"

#include "widgets/common/option_chip/orvane_chip_tray.h"

#include <QLayout>
#include <QVBoxLayout>

namespace {

// Lays its items out in one line: each at its preferred width, or with `expand`
// all at equal shares of the width (a pixel left over by the division goes to
// the first items). Items are vertically centred; a child that may not grow to
// its share is centred in it.
class ChipRowLayout final : public QLayout {
public:
    ChipRowLayout(int spacing, bool expand, QWidget* parent) : QLayout(parent), m_expand(expand)
    {
        setSpacing(spacing);
        setContentsMargins(0, 0, 0, 0);
    }
    ~ChipRowLayout() override
    {
        // The layout owns its items but not the widgets in them, which belong to their parent
        // widget. The loop ends when takeAt(0) returns null on an empty list.
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem* item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // value() gives null for an index out of range, which is how Qt detects the end when it walks
    // a layout.
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override
    {
        return m_expand ? Qt::Horizontal : Qt::Orientations();
    }

    QSize sizeHint() const override { return measure(false); }
    QSize minimumSize() const override { return measure(true); }

    void setGeometry(const QRect& rect) override
    {
        // Lets the base class record the rectangle, so that geometry() reports it.
        QLayout::setGeometry(rect);
        const QList<QLayoutItem*> shown = visibleItems();
        const int n = int(shown.size());
        if (n == 0)
            return;
        // For three items, a spacing of 10 and a width of 307, the gaps take 20 and leave 287.
        // Each share is 95 with 2 px left over, so the slots are 96, 96 and 95. A width smaller
        // than the gaps gives shares of 0 rather than negative ones.
        const int gaps = spacing() * (n - 1);
        const int share = m_expand ? qMax(0, rect.width() - gaps) / n : 0;
        const int leftover = m_expand ? qMax(0, rect.width() - gaps) - share * n : 0;
        int x = rect.x();
        for (int i = 0; i < n; ++i) {
            QLayoutItem* item = shown[i];
            const QSize hint = item->sizeHint();
            // The widget's own limit: a fixed-policy chip still takes a stretched share.
            const QSize most = item->widget() ? item->widget()->maximumSize() : item->maximumSize();
            // The slot is the space reserved in the line; the item itself may be narrower when its
            // maximum width is smaller, as with an icon-only chip.
            const int slot = m_expand ? share + (i < leftover ? 1 : 0) : hint.width();
            const int width = qMin(slot, most.width());
            const int height = qMin(qMin(hint.height(), most.height()), rect.height());
            const QRect place(x + (slot - width) / 2, rect.y() + (rect.height() - height) / 2, width, height);
            // A widget is placed directly: its item would hold a fixed-policy chip at its hint.
            if (QWidget* widget = item->widget())
                widget->setGeometry(place);
            else
                item->setGeometry(place);
            // Moves on by the slot, not the item's width, so an item centred in a wider slot does
            // not pull its neighbours closer.
            x += slot + spacing();
        }
    }

private:
    // Qt reports the item of a hidden widget as empty, unless the widget is set to keep its space.
    QList<QLayoutItem*> visibleItems() const
    {
        QList<QLayoutItem*> shown;
        for (QLayoutItem* item : m_items)
            if (!item->isEmpty())
                shown.append(item);
        return shown;
    }

    // Adds up the widths and takes the greatest height. Widths of 70, 50 and 60 with a spacing of
    // 10 give 180 + 20 = 200. Only an expanding row asks its items for their minimum width;
    // otherwise the preferred widths are also the minimum.
    QSize measure(bool minimum) const
    {
        const QList<QLayoutItem*> shown = visibleItems();
        int width = 0;
        int height = 0;
        for (QLayoutItem* item : shown) {
            const QSize size = minimum && m_expand ? item->minimumSize() : item->sizeHint();
            width += size.width();
            height = qMax(height, item->sizeHint().height());
        }
        // Skipped for an empty row, where the count less one would take a gap off the width.
        if (!shown.isEmpty())
            width += spacing() * int(shown.size() - 1);
        return {width, height};
    }

    QList<QLayoutItem*> m_items;
    bool m_expand;
};

} // namespace

OrvaneOptionChipRow::OrvaneOptionChipRow(const QList<QWidget*>& items, int spacing, bool inTray, bool expand,
                                         QWidget* parent)
    : QWidget(parent), m_items(items), m_spacing(spacing), m_inTray(inTray), m_expand(expand)
{
    // The widget that carries the chips: the row itself, or an inner widget that goes into the
    // tray.
    QWidget* line = this;
    if (inTray) {
        line = new QWidget;
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(new OrvaneChipTray(line, QMarginsF(8, 8, 8, 8)));
    }
    auto* layout = new ChipRowLayout(spacing, expand, line);
    // Null entries are skipped here but stay in the list that items() returns. Adding a widget to
    // the layout makes `line` its parent, which then owns it.
    for (QWidget* item : items)
        if (item)
            layout->addWidget(item);
    const QSizePolicy::Policy horizontal = expand ? QSizePolicy::Expanding : QSizePolicy::Fixed;
    // Set on the carrier as well as the row, so both fill the width or both keep to their hint.
    // The height is fixed either way.
    line->setSizePolicy(horizontal, QSizePolicy::Fixed);
    setSizePolicy(horizontal, QSizePolicy::Fixed);
}
