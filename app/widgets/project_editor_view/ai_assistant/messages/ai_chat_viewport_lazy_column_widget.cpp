/*
 * Turns a list of keyed rows into real widgets for some and reserved height for the rest.
 * setChildren, a resize, a new parent and a changed row height all end in one pending sync, which
 * works out the wanted row indices from the scroll position and hands them to applyMounted to
 * build, reuse or delete views. placeRows then stacks the rows and reports their heights, which
 * can ask for a further sync until the heights settle. m_children and m_extents run in parallel by
 * index, while m_views goes by key.
 */
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_viewport_lazy_column_widget.h"

#include "services/ai/display/ai_chat_viewport_lazy_range_helper.h"
#include "services/scrivel/frame_scheduler.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>

#include <cmath>

namespace Range = AiChatViewportLazyRangeHelper;

AiChatViewportLazyColumnWidget::AiChatViewportLazyColumnWidget(const Options& options, QWidget* parent)
    : QWidget(parent), m_options(options)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

AiChatViewportLazyColumnWidget::~AiChatViewportLazyColumnWidget() = default;

QStringList AiChatViewportLazyColumnWidget::keys() const
{
    QStringList keys;
    keys.reserve(m_children.size());
    for (const Child& child : m_children)
        keys.append(child.key);
    return keys;
}

// The first child with a given key wins and later duplicates are dropped, because m_views can hold
// just one view per key. The extents are cut or padded to the new count, so that an index valid
// for m_children is valid for them too.
void AiChatViewportLazyColumnWidget::setChildren(const QList<Child>& children)
{
    QList<Child> unique;
    QSet<QString> seen;
    for (const Child& child : children) {
        if (!seen.contains(child.key)) {
            seen.insert(child.key);
            unique.append(child);
        }
    }
    m_children = unique;
    const int count = int(m_children.size());
    while (m_extents.size() > count)
        m_extents.removeLast();
    while (m_extents.size() < count)
        m_extents.append(std::nullopt);
    if (!m_synced) {
        m_mounted = Range::bootIndices(count, m_options.bootHead, m_options.bootTail);
    } else {
        // After a sync the mounted indices are kept, so an update does not fall back to the boot
        // rows; those past the new end must go.
        for (auto it = m_mounted.begin(); it != m_mounted.end();) {
            if (*it >= count)
                it = m_mounted.erase(it);
            else
                ++it;
        }
    }
    applyMounted();
    attachScrollArea();
    scheduleSync();
}

double AiChatViewportLazyColumnWidget::rowExtent(int index) const
{
    if (index < 0 || index >= m_children.size())
        return 0;
    if (QWidget* view = m_views.value(m_children[index].key))
        return viewHeight(view, width());
    const Child& child = m_children[index];
    return Range::rowExtent(
        m_extents, [&child](int) { return child.estimatedExtent; }, index, m_options.defaultExtent);
}

// A recorded height can shift the rows after it into or out of the window, hence the new sync. A
// rejected one schedules nothing, which lets the cycle of placing and syncing come to rest.
bool AiChatViewportLazyColumnWidget::reportExtent(int index, double height)
{
    if (index < 0 || index >= m_extents.size())
        return false;
    if (!Range::acceptsMeasurement(m_extents[index], height))
        return false;
    m_extents[index] = height;
    scheduleSync();
    return true;
}

int AiChatViewportLazyColumnWidget::viewHeight(QWidget* view, int width) const
{
    if (view->hasHeightForWidth())
        return std::max(0, view->heightForWidth(width));
    return std::max(0, view->sizeHint().height());
}

// Gaps lie between rows only: three unmounted rows of 96 with a gap of 4 give 3 * 96 + 2 * 4 =
// 296. The sum is rounded up so that a fractional estimate does not cut off the last row.
int AiChatViewportLazyColumnWidget::heightForWidth(int width) const
{
    double total = 0;
    for (int i = 0; i < m_children.size(); ++i) {
        if (i > 0)
            total += m_options.gap;
        if (QWidget* view = m_views.value(m_children[i].key))
            total += viewHeight(view, width);
        else
            total += rowExtent(i);
    }
    return int(std::ceil(total));
}

QSize AiChatViewportLazyColumnWidget::sizeHint() const
{
    // Before the first layout there is no width to measure at, so 320 stands in.
    const int w = width() > 0 ? width() : 320;
    return {w, heightForWidth(w)};
}

QSize AiChatViewportLazyColumnWidget::minimumSizeHint() const
{
    return {0, heightForWidth(width() > 0 ? width() : 320)};
}

bool AiChatViewportLazyColumnWidget::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
        attachScrollArea();
        scheduleSync();
        break;
    case QEvent::LayoutRequest:
        // A mounted row changed its size.
        updateGeometry();
        placeRows();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void AiChatViewportLazyColumnWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeRows();
    scheduleSync();
}

void AiChatViewportLazyColumnWidget::attachScrollArea()
{
    QAbstractScrollArea* area = nullptr;
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        if (auto* found = qobject_cast<QAbstractScrollArea*>(up)) {
            area = found;
            break;
        }
    }
    // Returning for the same area keeps a single scroll connection, however often Show or
    // ParentChange comes here.
    if (area == m_scrollArea)
        return;
    if (m_scrollArea)
        disconnect(m_scrollArea->verticalScrollBar(), nullptr, this, nullptr);
    m_scrollArea = area;
    if (area)
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { onScroll(); });
}

// Answers the indices that should have views, changing nothing. Without a scroll area, or with
// this column outside its viewport, that is every row; while the column is hidden or has no width,
// positions mean nothing and the present set (or the boot set) stays.
QSet<int> AiChatViewportLazyColumnWidget::resolveMounted() const
{
    const int count = int(m_children.size());
    QSet<int> all;
    if (count < 1)
        return all;
    for (int i = 0; i < count; ++i)
        all.insert(i);
    if (!m_scrollArea)
        return all;
    const QSet<int> current =
        m_synced ? m_mounted : Range::bootIndices(count, m_options.bootHead, m_options.bootTail);
    if (width() <= 0 || !isVisible())
        return current;
    QWidget* viewport = m_scrollArea->viewport();
    if (!viewport || !viewport->isAncestorOf(this))
        return all;
    const double top = mapTo(viewport, QPoint(0, 0)).y();
    // The window is in the column's own coordinates. Scrolled down by 1000 in a viewport 600 high,
    // top is -1000, so with an overscan of 520 it runs from 480 to 2120.
    const double windowStart = -top - m_options.overscan;
    const double windowEnd = -top + viewport->height() + m_options.overscan;
    QList<std::optional<double>> extents = m_extents;
    // Mounted rows are measured afresh, since the recorded extent may lag behind a view that has
    // just changed.
    for (int i = 0; i < count; ++i) {
        if (QWidget* view = m_views.value(m_children[i].key))
            extents[i] = viewHeight(view, width());
    }
    const auto [first, last] = Range::indicesForWindow(
        extents, [this](int i) { return m_children[i].estimatedExtent; }, count, windowEnd, windowStart,
        m_options.gap);
    QSet<int> wanted;
    if (first < 0)
        return wanted;
    for (int i = first; i <= last; ++i)
        wanted.insert(i);
    return wanted;
}

void AiChatViewportLazyColumnWidget::syncMounted()
{
    const QSet<int> wanted = resolveMounted();
    // With the set unchanged no build callback runs, which keeps most small scroll steps cheap.
    if (wanted == m_mounted)
        return;
    m_mounted = wanted;
    m_synced = true;
    applyMounted();
}

void AiChatViewportLazyColumnWidget::scheduleSync()
{
    if (m_syncScheduled)
        return;
    m_syncScheduled = true;
    FrameScheduler::instance().addPostFrameCallback(this, [this] {
        // Cleared before the work, because placing the rows may report new heights and must be
        // able to schedule the next sync.
        m_syncScheduled = false;
        // A hidden column skips its turn; the Show event schedules another.
        if (!isVisible() && m_scrollArea)
            return;
        m_scrollSyncing = true;
        syncMounted();
    });
}

void AiChatViewportLazyColumnWidget::onScroll()
{
    // Scrolling mounts rows at once rather than a frame later, but only after the first scheduled
    // sync has run.
    if (!m_scrollSyncing || !isVisible())
        return;
    syncMounted();
}

// Moves each wanted view out of m_views, so that what remains there after the loop belongs to no
// mounted row and is deleted. A build callback may return the view it was given, a new one (the
// old is then deleted here) or null, which leaves the row as empty space. The column owns the
// views it receives.
void AiChatViewportLazyColumnWidget::applyMounted()
{
    QHash<QString, QWidget*> views;
    for (int i = 0; i < m_children.size(); ++i) {
        if (!m_mounted.contains(i))
            continue;
        const Child& child = m_children[i];
        QWidget* existing = m_views.take(child.key);
        QWidget* view = child.build ? child.build(existing) : existing;
        if (existing && view != existing)
            delete existing;
        if (!view)
            continue;
        if (view->parentWidget() != this)
            view->setParent(this);
        view->show();
        views.insert(child.key, view);
    }
    for (QWidget* gone : std::as_const(m_views))
        delete gone;
    m_views = views;
    updateGeometry();
    placeRows();
}

void AiChatViewportLazyColumnWidget::placeRows()
{
    // Setting a geometry can lead back here through a row's own layout, so a nested call is
    // ignored.
    if (m_placing)
        return;
    m_placing = true;
    const int w = width();
    double y = 0;
    for (int i = 0; i < m_children.size(); ++i) {
        if (i > 0)
            y += m_options.gap;
        QWidget* view = m_views.value(m_children[i].key);
        if (!view) {
            y += rowExtent(i);
            continue;
        }
        const int h = viewHeight(view, w);
        // Only the drawn position is rounded; y keeps its fraction, so rounding errors do not add
        // up down the column.
        view->setGeometry(0, int(std::lround(y)), w, h);
        if (w > 0 && h > 0)
            reportExtent(i, h);
        y += h;
    }
    m_placing = false;
}
