#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_message_list_widget.h"

#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "services/scrivel/frame_scheduler.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_row_factory.h"

#include <QHash>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A hash over every row's id, role, status and text, so that a change inside
// the list (a user message marked failed, an edited text of the same length)
// is not taken for no change.
QString rowsFingerprint(const QList<AiChatMessageListWidget::Row>& rows, bool streamingRow)
{
    size_t seed = qHash(rows.size());
    for (const AiChatMessageListWidget::Row& row : rows) {
        const MessageModel& message = row.message;
        seed = qHashMulti(seed, message.uid, int(message.role), int(message.assistantDeliveryStatus), message.content);
    }
    return QString::number(rows.size()) + (streamingRow ? QStringLiteral("|s1|") : QStringLiteral("|s0|"))
           + QString::number(quint64(seed), 16);
}

// Eats hover while the list scrolls, so rows under a moving pointer do not
// light up; wheel and clicks pass on to the list.
class HoverShield final : public QWidget {
public:
    explicit HoverShield(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(true);
        hide();
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->ignore(); }
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

} // namespace

AiChatMessageListWidget::AiChatMessageListWidget(AiMessageRowFactory& factory, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_factory(factory)
    , m_hoverUnlockTimer(AppClock::instance().createTimer())
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
    m_hoverShield = new HoverShield(viewport());
    QScrollBar* bar = verticalScrollBar();
    // The scroll area lays its bars and viewport out anew on every range
    // change, and that pass walks every widget below it (every built row's).
    // Only whether the bar is needed (a range of more than one value) moves
    // them, so the pass runs when that flips, as late as the area's own would.
    if (disconnect(bar, SIGNAL(rangeChanged(int, int)), this, SLOT(_q_showOrHideScrollBars()))) {
        m_barNeeded = bar->minimum() < bar->maximum();
        connect(
            bar, &QScrollBar::rangeChanged, this,
            [this](int minimum, int maximum) {
                if ((minimum < maximum) == m_barNeeded)
                    return;
                m_barNeeded = minimum < maximum;
                QEvent request(QEvent::LayoutRequest);
                QAbstractScrollArea::event(&request);
            },
            Qt::QueuedConnection);
    }
    connect(bar, &QScrollBar::valueChanged, this, [this] { onValueChanged(); });
    connect(bar, &QScrollBar::sliderPressed, this, [this] {
        stopAnimation();
        m_sliderDown = true;
        m_dragTowardsEarlier = false;
        m_lastSliderValue = verticalScrollBar()->value();
        lockHoverForScroll();
        if (m_follow && !m_follow->isProgrammaticScroll())
            m_follow->onUserScrollSessionStart();
    });
    connect(bar, &QScrollBar::sliderReleased, this, [this] {
        m_sliderDown = false;
        m_dragTowardsEarlier = false;
        scheduleHoverUnlock();
        if (m_follow && !m_follow->isProgrammaticScroll())
            m_follow->onUserScrollSessionEnd();
        // Measurements taken while dragging now reach the scroll range.
        scheduleRelayout();
    });
    // Keys and clicks on the bar's track: one short session each.
    connect(bar, &QScrollBar::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderMove || action == QAbstractSlider::SliderNoAction || !m_follow
            || m_follow->isProgrammaticScroll())
            return;
        stopAnimation();
        lockHoverForScroll();
        m_follow->onUserScrollSessionStart();
        const bool earlier = action == QAbstractSlider::SliderSingleStepSub
                             || action == QAbstractSlider::SliderPageStepSub
                             || action == QAbstractSlider::SliderToMinimum;
        const QPointer self(this);
        GuardedScope::post(this, [this, self, earlier] {
            if (!self || !m_follow)
                return;
            if (earlier)
                m_follow->onUserScrollUpIntent();
            m_follow->onUserScrollSessionEnd();
            scheduleHoverUnlock();
        });
    });
}

AiChatMessageListWidget::~AiChatMessageListWidget()
{
    m_hoverUnlockTimer->stop();
    if (m_animation) {
        m_animationDone = nullptr;
        m_animation->stop();
    }
}

QString AiChatMessageListWidget::keyForIndex(int index) const
{
    if (index >= 0 && index < m_rows.size())
        return m_rows[index].message.uid;
    if (index >= 0 && index < m_messageCount)
        return messageIndexKeyPrefix + QString::number(index);
    return streamingKey;
}

QWidget* AiChatMessageListWidget::builtRow(const QString& key) const
{
    const auto it = m_built.constFind(key);
    return it == m_built.cend() ? nullptr : it->frame;
}

QStringList AiChatMessageListWidget::builtKeys() const
{
    QStringList keys;
    for (int i = 0; i < childCount(); ++i) {
        if (m_built.contains(keyForIndex(i)))
            keys.append(keyForIndex(i));
    }
    return keys;
}

bool AiChatMessageListWidget::isAnimating() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

// --- rows -------------------------------------------------------------------------

void AiChatMessageListWidget::setRows(const std::optional<QString>& chatId, const QList<Row>& rows, int messageCount,
                                      bool streamingRow)
{
    const bool chatChanged = chatId != m_chatId;
    if (chatChanged) {
        m_chatId = chatId;
        m_cache.clear();
        for (const BuiltRow& row : std::as_const(m_built))
            delete row.frame;
        m_built.clear();
        m_anchorKey.reset();
        m_scrollDirection = 0;
    }
    // Rows that share their items with those held are the same rows: the
    // fingerprint of every message's text is not taken again.
    const bool sameRows = !chatChanged && !rows.isEmpty() && rows.size() == m_rows.size()
                          && rows.constData() == m_rows.constData() && streamingRow == m_streamingRow;
    const QString fingerprint = sameRows ? m_fingerprint : rowsFingerprint(rows, streamingRow);
    const int previousCount = childCount();
    const bool rebuild = chatChanged || previousCount != std::max(messageCount, int(rows.size())) + (streamingRow ? 1 : 0)
                         || fingerprint != m_fingerprint;
    // Rows that come in above the first one (older pages) while the list
    // follows the end must not take it away from the end.
    const bool cameAbove = !m_keys.isEmpty() && !rows.isEmpty() && rows.first().message.uid != m_keys.first();
    if (rebuild && !chatChanged && (cameAbove || !(m_follow && m_follow->isStuck())))
        keepTopRowAnchored();
    m_rows = rows;
    m_messageCount = std::max(messageCount, int(rows.size()));
    m_streamingRow = streamingRow;
    m_fingerprint = fingerprint;
    if (!rebuild)
        return;
    QStringList keys;
    keys.reserve(childCount());
    for (int i = 0; i < childCount(); ++i)
        keys.append(keyForIndex(i));
    m_keys = keys;
    m_indexOfKey.clear();
    m_indexOfKey.reserve(m_keys.size());
    for (int i = 0; i < m_keys.size(); ++i)
        m_indexOfKey.insert(m_keys[i], i);
    // The cache keeps the heights of the rows present; estimated positions
    // past the rows given are never stored.
    QStringList present;
    present.reserve(m_rows.size() + 1);
    for (const Row& row : std::as_const(m_rows))
        present.append(row.message.uid);
    if (m_streamingRow)
        present.append(streamingKey);
    m_cache.retainKeys(present);
    m_extents = QList<std::optional<double>>(m_keys.size());
    for (int i = 0; i < m_keys.size(); ++i)
        m_extents[i] = m_cache.extentOf(m_keys[i]);
    m_heightsValid = false;
    // A row whose message changed is prepared anew.
    m_prepared.clear();
    // Rows whose key is gone (or whose hidden state flipped) are dropped;
    // the others are updated in place.
    for (auto it = m_built.begin(); it != m_built.end();) {
        const int index = m_indexOfKey.value(it.key(), -1);
        const bool gone = index < 0 || (index >= m_rows.size() && it.key() != streamingKey);
        const bool flipped = !gone && index < m_rows.size() && m_rows.at(index).hiddenDeliveryError != it->hidden;
        if (gone || flipped) {
            delete it->frame;
            it = m_built.erase(it);
        } else {
            it->index = index;
            updateBuiltRow(it.key(), index);
            ++it;
        }
    }
    relayout();
}

void AiChatMessageListWidget::keepTopRowAnchored()
{
    m_anchorKey.reset();
    if (!m_laidOut || m_tops.isEmpty() || m_keys.size() != m_tops.size())
        return;
    const double offset = verticalScrollBar()->value();
    const auto below = std::upper_bound(m_tops.cbegin(), m_tops.cend(), offset - 1);
    const int anchor = below == m_tops.cend() ? int(m_tops.size()) - 1 : int(below - m_tops.cbegin());
    m_anchorKey = std::pair(m_keys[anchor], m_tops[anchor] - offset);
}

void AiChatMessageListWidget::refreshStreamingRow()
{
    const auto it = m_built.constFind(streamingKey);
    if (it != m_built.cend() && it->content)
        m_factory.updateStreamingRow(it->content);
}

void AiChatMessageListWidget::updateBuiltRow(const QString& key, int index)
{
    BuiltRow& row = m_built[key];
    row.measuredHeight = -1;
    if (!row.content)
        return;
    if (index >= 0 && index < m_rows.size())
        m_factory.updateMessageRow(row.content, m_rows.at(index).message);
    else if (key == streamingKey)
        m_factory.updateStreamingRow(row.content);
}

AiChatMessageListWidget::BuiltRow AiChatMessageListWidget::buildRow(int index)
{
    BuiltRow built;
    built.frame = new QWidget(viewport());
    auto* layout = new QVBoxLayout(built.frame);
    layout->setSpacing(0);
    if (index < m_rows.size()) {
        const Row& row = m_rows.at(index);
        if (row.hiddenDeliveryError) {
            built.hidden = true;
            built.frame->setObjectName(hiddenDeliveryErrorKeyPrefix + row.message.uid);
            layout->setContentsMargins(0, 0, 0, 0);
            built.frame->setFixedHeight(0);
        } else {
            built.frame->setObjectName(row.message.uid);
            const int inset = row.message.role == MessageRole::user ? userRowInset : 0;
            layout->setContentsMargins(inset, 0, inset, rowSpaceBelow);
            built.content = m_factory.createMessageRow(row.message);
        }
    } else {
        built.frame->setObjectName(streamingKey);
        layout->setContentsMargins(0, 0, 0, rowSpaceBelow);
        built.content = m_factory.createStreamingRow();
    }
    if (built.content)
        layout->addWidget(built.content);
    built.frame->installEventFilter(this);
    // Shown, the row is laid out at once: at the width it takes in the view
    // (and the height it last had), not at a new widget's size, so that its
    // texts are not laid out for a width the row never has.
    const double extent = index < m_extents.size() ? m_extents[index].value_or(m_cache.unmeasuredExtent())
                                                   : m_cache.unmeasuredExtent();
    if (viewport()->width() > 0)
        built.frame->resize(viewport()->width(), std::max(1, int(std::lround(extent))));
    built.frame->show();
    return built;
}

void AiChatMessageListWidget::retireRow(QWidget* frame)
{
    // Deleting a row's widgets costs about what making them does; in the
    // layout of a scroll it would hold the frame. Hidden, the row paints and
    // takes input no more, and no longer answers to its key.
    frame->removeEventFilter(this);
    frame->hide();
    frame->setObjectName(QString());
    if (m_retired.isEmpty())
        FrameScheduler::instance().addPostFrameCallback(this, [this] { deleteRetiredRows(); });
    m_retired.append(frame);
}

void AiChatMessageListWidget::deleteRetiredRows()
{
    // A long jump lets go of many rows at once; deleted together they would
    // hold one frame. At least one goes each frame, so the rows waiting never
    // outgrow what the scroll lets go.
    QElapsedTimer spent;
    spent.start();
    int deleted = 0;
    while (!m_retired.isEmpty() && (deleted == 0 || spent.elapsed() < deleteBudget.count())) {
        delete m_retired.takeFirst();
        ++deleted;
    }
    if (!m_retired.isEmpty())
        FrameScheduler::instance().addPostFrameCallback(this, [this] { deleteRetiredRows(); });
}

int AiChatMessageListWidget::measure(BuiltRow& row, int width) const
{
    if (row.hidden)
        return 0;
    // A row's height holds until its layout asks again (eventFilter) or the
    // width changes: measuring lays its text out anew.
    if (row.measuredWidth == width && row.measuredHeight >= 0)
        return row.measuredHeight;
    QWidget* frame = row.frame;
    if (frame->layout())
        frame->layout()->activate();
    const int h = frame->hasHeightForWidth() ? frame->heightForWidth(width) : frame->sizeHint().height();
    row.measuredWidth = width;
    row.measuredHeight = std::max(0, h);
    return row.measuredHeight;
}

// --- layout -----------------------------------------------------------------------

void AiChatMessageListWidget::scheduleRelayout()
{
    if (m_relayoutQueued)
        return;
    m_relayoutQueued = true;
    // Dropped with the list: the post runs from the list's own event queue.
    GuardedScope::post(this, [this] {
        m_relayoutQueued = false;
        relayout();
    });
}

void AiChatMessageListWidget::scheduleBuildAhead()
{
    if (m_buildAheadQueued)
        return;
    // After the next paint of the view (asked for here, in case nothing in
    // view changed): the rows in view are shown before more are made.
    m_buildAheadQueued = true;
    viewport()->update();
}

bool AiChatMessageListWidget::viewportEvent(QEvent* event)
{
    // A row asks its parent, the viewport, for a layout whenever its size
    // hint changes; the list lays its rows out itself (eventFilter), and the
    // scroll area's pass for it (its bars and viewport, over every widget
    // below it) would not move anything.
    if (event->type() == QEvent::LayoutRequest)
        return true;
    const bool handled = QAbstractScrollArea::viewportEvent(event);
    if (event->type() == QEvent::Paint && m_buildAheadQueued && !m_buildAheadPosted) {
        m_buildAheadPosted = true;
        GuardedScope::post(this, [this] {
            m_buildAheadQueued = false;
            m_buildAheadPosted = false;
            m_buildingAhead = true;
            relayout();
            m_buildingAhead = false;
        });
    }
    return handled;
}

void AiChatMessageListWidget::relayout(bool userScroll)
{
    if (m_inRelayout)
        return;
    m_inRelayout = true;
    const int width = viewport()->width();
    const int viewHeight = viewport()->height();
    const int count = int(m_keys.size());
    const double oldMax = m_maxExtent;
    const double offset = verticalScrollBar()->value();
    // Which way the view moved since the last layout (its own corrections,
    // made in a layout, are not a move).
    if (m_laidOut && int(offset) != m_lastLayoutValue)
        m_scrollDirection = int(offset) < m_lastLayoutValue ? -1 : 1;

    // The row at the top of the view keeps its place when rows above it are
    // measured anew or come in (unless the view follows the end). A layout
    // reads every position's height, but looks up only the rows it builds:
    // a scroll costs the rows in view, not the length of the chat.
    int anchor = -1;
    double anchorShift = 0;
    // A list that follows the end stays at the end when rows come in above
    // it (older pages), whatever the follow does after.
    const bool following = m_follow && m_follow->isStuck();
    if (m_laidOut && (!following || m_anchorKey)) {
        if (m_anchorKey) {
            anchor = m_indexOfKey.value(m_anchorKey->first, -1);
            anchorShift = m_anchorKey->second;
        } else if (!m_tops.isEmpty() && m_tops.size() == count) {
            const auto below = std::upper_bound(m_tops.cbegin(), m_tops.cend(), offset - 1);
            anchor = below == m_tops.cend() ? count - 1 : int(below - m_tops.cbegin());
            anchorShift = m_tops[anchor] - offset;
        }
    }
    m_anchorKey.reset();

    // The heights by position: each stored extent, or the estimate, with the
    // built rows' measures over them. They are kept from one layout to the
    // next: the rows measured in the last one go back to their extents, and
    // the tops are summed anew only from the first height that changed.
    const double unmeasured = m_cache.unmeasuredExtent();
    if (!m_heightsValid || m_heights.size() != count) {
        m_heights.resize(count);
        for (int i = 0; i < count; ++i)
            m_heights[i] = m_extents[i].value_or(unmeasured);
        m_heightsValid = true;
        m_measuredPositions.clear();
        m_topsStaleFrom = 0;
    }
    QList<double>& heights = m_heights;
    const auto setHeight = [&](int index, double height) {
        if (heights[index] == height)
            return;
        heights[index] = height;
        m_topsStaleFrom = std::min(m_topsStaleFrom, index);
    };
    for (int index : std::as_const(m_measuredPositions))
        if (index < count)
            setHeight(index, m_extents[index].value_or(unmeasured));
    m_measuredPositions.clear();
    if (m_tops.size() != count) {
        m_tops.resize(count);
        m_topsStaleFrom = 0;
    }
    // A built row's measure, stored in the cache and in the position's extent.
    const auto measureBuilt = [&](BuiltRow& row) {
        if (row.index < 0 || row.index >= count || width <= 0)
            return;
        setHeight(row.index, measure(row, width));
        m_measuredPositions.append(row.index);
        m_cache.store(m_keys[row.index], heights[row.index]);
        m_extents[row.index] = m_cache.extentOf(m_keys[row.index]);
    };
    double targetOffset = offset;
    bool aheadMissing = false;
    int aheadBuilt = 0;
    // A list with no rows yet (a chat opens) shows the rows in view first;
    // those ahead of it follow a few at a time until they are all in. A list
    // that scrolls builds its rows ahead as it goes.
    const bool opening = m_built.isEmpty();
    // A pass queued after the paint does not hold back the rows ahead of a
    // view the user moves: the scroll builds them as far as its budget goes.
    const bool aheadWaits = !m_buildingAhead && (opening || (m_buildAheadQueued && !userScroll));
    // Out of view rows are built in this layout only while it has spent less
    // than the budget (a pass: its chunk, and at least one row).
    QElapsedTimer spent;
    spent.start();
    const qint64 aheadBudgetNs = std::chrono::nanoseconds(aheadBudget).count();
    // Rows built in the previous pass: only their heights change between passes.
    QList<QString> fresh;
    // The rows in view and those kept, by the last pass.
    int viewFirst = 0, viewLast = -1, keptFirst = 0, keptLast = -1;
    for (int pass = 0; pass < 4; ++pass) {
        if (pass == 0) {
            for (BuiltRow& row : m_built)
                measureBuilt(row);
        } else {
            for (const QString& k : std::as_const(fresh))
                if (const auto built = m_built.find(k); built != m_built.end())
                    measureBuilt(*built);
        }
        fresh.clear();
        const int sumFrom = std::min(m_topsStaleFrom, count);
        double y = sumFrom > 0 ? m_tops[sumFrom - 1] + heights[sumFrom - 1] : topPadding;
        for (int i = sumFrom; i < count; ++i) {
            m_tops[i] = y;
            y += heights[i];
        }
        m_topsStaleFrom = count;
        if (sumFrom == count && count > 0)
            y = m_tops[count - 1] + heights[count - 1];
        if (anchor >= 0 && anchor < count)
            targetOffset = m_tops[anchor] - anchorShift;
        // A list that follows the end is about to show the end: its rows are
        // the ones to build, not those at the offset it leaves.
        if (following)
            targetOffset = std::max({0.0, offset, y + bottomPadding - viewHeight});
        // The rows within the build-ahead of the view: one run of indices, as
        // the tops only grow.
        const double from = targetOffset - buildAhead;
        const double to = targetOffset + viewHeight + buildAhead;
        const auto firstEndingAfter = [&](double y) {
            int lo = 0, hi = count;
            while (lo < hi) {
                const int mid = lo + (hi - lo) / 2;
                if (m_tops[mid] + heights[mid] < y)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            return lo;
        };
        const auto lastStartingBy = [&](int from, double y) {
            return int(std::upper_bound(m_tops.cbegin() + from, m_tops.cend(), y) - m_tops.cbegin()) - 1;
        };
        const int first = firstEndingAfter(from);
        const int last = lastStartingBy(first, to);
        // Built rows are let go only past a further margin: a row made at
        // the estimated height and measured or resolved to another one moves
        // the window's far edge by that much, and the rows it leaves behind
        // come back into it a frame later.
        const int firstKept = firstEndingAfter(from - keepMargin);
        const int lastKept = lastStartingBy(firstKept, to + keepMargin);
        keptFirst = firstKept;
        keptLast = lastKept;
        viewFirst = firstEndingAfter(targetOffset);
        viewLast = lastStartingBy(viewFirst, targetOffset + viewHeight - 1);
        // The rows in view are built now; those only ahead of it wait for
        // the build-ahead pass.
        const auto inView = [&](int i) {
            return m_tops[i] + heights[i] >= targetOffset && m_tops[i] < targetOffset + viewHeight;
        };
        bool changed = false;
        for (auto it = m_built.begin(); it != m_built.end();) {
            if (it->index < firstKept || it->index > lastKept) {
                retireRow(it->frame);
                it = m_built.erase(it);
                changed = true;
            } else {
                ++it;
            }
        }
        // The rows in view first; then those ahead, nearest the view first.
        QList<int> missing;
        for (int i = first; i <= last; ++i) {
            const QString& k = m_keys[i];
            if (!m_built.contains(k) && (i < m_rows.size() || k == streamingKey))
                missing.append(i);
        }
        const auto distanceToView = [&](int i) {
            if (inView(i))
                return 0.0;
            return m_tops[i] < targetOffset ? targetOffset - (m_tops[i] + heights[i])
                                            : m_tops[i] - (targetOffset + viewHeight);
        };
        std::stable_sort(missing.begin(), missing.end(),
                         [&](int a, int b) { return distanceToView(a) < distanceToView(b); });
        for (int i : std::as_const(missing)) {
            const QString& k = m_keys[i];
            const bool overBudget = spent.nsecsElapsed() >= aheadBudgetNs;
            const bool passDone =
                m_buildingAhead && (aheadBuilt >= buildAheadChunk || (aheadBuilt > 0 && overBudget));
            if (!inView(i) && (aheadWaits || passDone || (!m_buildingAhead && overBudget))) {
                aheadMissing = true;
                continue;
            }
            if (!inView(i) && m_buildingAhead)
                ++aheadBuilt;
            BuiltRow row = buildRow(i);
            row.index = i;
            m_built.insert(k, row);
            fresh.append(k);
            changed = true;
        }
        if (!changed)
            break;
    }

    int lastBuilt = -1;
    for (const BuiltRow& row : std::as_const(m_built))
        lastBuilt = std::max(lastBuilt, row.index);
    double end = topPadding;
    if (lastBuilt >= 0)
        end = m_tops[lastBuilt] + heights[lastBuilt];
    const double estimated = count > 0 ? topPadding + m_cache.estimateMaxScrollOffset(m_extents, lastBuilt, end - topPadding) : 0;
    m_contentHeight = count > 0 ? estimated + bottomPadding : 0;
    m_maxExtent = std::max(0.0, std::ceil(m_contentHeight - viewHeight));
    m_laidOut = width > 0 && viewHeight > 0;

    QScrollBar* bar = verticalScrollBar();
    m_correcting = true;
    // While the user drags the handle the range holds; it catches up on release.
    if (!m_sliderDown)
        bar->setRange(0, int(m_maxExtent));
    bar->setPageStep(std::max(1, viewHeight));
    // A list that opens following the end is put at the end it built, so
    // the rows made for it are the ones painted first.
    if ((anchor >= 0 || (following && opening)) && int(std::lround(targetOffset)) != bar->value())
        bar->setValue(int(std::lround(std::clamp(targetOffset, 0.0, m_maxExtent))));
    m_correcting = false;
    const double value = bar->value();
    for (const BuiltRow& row : std::as_const(m_built))
        row.frame->setGeometry(0, int(std::lround(m_tops[row.index] - value)), width, int(heights[row.index]));
    m_hoverShield->setGeometry(viewport()->rect());
    m_hoverShield->raise();
    m_lastLayoutValue = bar->value();
    // Rows prepared and gone past the kept ones may be asked again when
    // they come back (their prepared work may be gone by then).
    for (auto it = m_prepared.begin(); it != m_prepared.end();) {
        const int index = m_indexOfKey.value(*it, -1);
        if (index < keptFirst || index > keptLast)
            it = m_prepared.erase(it);
        else
            ++it;
    }
    if (m_scrollDirection < 0)
        prepareRowsAhead(viewFirst - 1, keptFirst);
    else if (m_scrollDirection > 0)
        prepareRowsAhead(viewLast + 1, keptLast);
    if (aheadMissing)
        scheduleBuildAhead();
    m_inRelayout = false;
    if (m_maxExtent != oldMax) {
        if (m_follow)
            m_follow->scheduleLayoutSync();
    }
}

void AiChatMessageListWidget::prepareRowsAhead(int from, int to)
{
    const int step = to >= from ? 1 : -1;
    const int stored = int(m_rows.size());
    int asked = 0;
    for (int i = from; asked < prepareChunk && (step > 0 ? i <= to : i >= to); i += step) {
        if (i < 0 || i >= stored || i >= m_keys.size())
            continue;
        const QString& key = m_keys[i];
        if (m_rows.at(i).hiddenDeliveryError || m_built.contains(key) || m_prepared.contains(key))
            continue;
        m_prepared.insert(key);
        m_factory.prepareMessageRow(m_rows.at(i).message);
        ++asked;
    }
}

void AiChatMessageListWidget::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void AiChatMessageListWidget::scrollContentsBy(int, int)
{
    relayout(!(m_follow && m_follow->isProgrammaticScroll()));
}

bool AiChatMessageListWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest && qobject_cast<QWidget*>(watched)) {
        for (BuiltRow& row : m_built)
            if (row.frame == watched)
                row.measuredHeight = -1;
        scheduleRelayout();
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

// --- the scroll position ------------------------------------------------------------

double AiChatMessageListWidget::offset() const
{
    return verticalScrollBar()->value();
}

double AiChatMessageListWidget::maxExtent() const
{
    return m_maxExtent;
}

void AiChatMessageListWidget::jumpTo(double target)
{
    stopAnimation();
    verticalScrollBar()->setValue(int(std::lround(std::clamp(target, 0.0, m_maxExtent))));
}

void AiChatMessageListWidget::animateTo(double target, std::chrono::milliseconds duration, std::function<void()> done)
{
    stopAnimation();
    if (m_instantAnimations || duration.count() <= 0) {
        verticalScrollBar()->setValue(int(std::lround(std::clamp(target, 0.0, m_maxExtent))));
        if (done)
            done();
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(double(verticalScrollBar()->value()));
    animation->setEndValue(target);
    animation->setDuration(int(duration.count()));
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        verticalScrollBar()->setValue(int(std::lround(std::clamp(value.toDouble(), 0.0, m_maxExtent))));
    });
    connect(animation, &QVariantAnimation::finished, this, [this, animation] {
        if (m_animation != animation)
            return;
        m_animation.clear();
        animation->deleteLater();
        if (auto callback = std::exchange(m_animationDone, nullptr))
            callback();
    });
    m_animation = animation;
    m_animationDone = std::move(done);
    animation->start();
}

void AiChatMessageListWidget::stopAnimation()
{
    if (!m_animation)
        return;
    QVariantAnimation* animation = m_animation;
    m_animation.clear();
    animation->stop();
    animation->deleteLater();
    if (auto callback = std::exchange(m_animationDone, nullptr))
        callback();
}

void AiChatMessageListWidget::onValueChanged()
{
    if (m_sliderDown) {
        const int value = verticalScrollBar()->value();
        m_dragTowardsEarlier = value < m_lastSliderValue;
        m_lastSliderValue = value;
    }
    if (!m_follow || m_correcting)
        return;
    m_follow->onUserScroll();
    if (m_sliderDown && m_dragTowardsEarlier && !m_follow->isProgrammaticScroll())
        m_follow->onUserScrollUpIntent();
}

void AiChatMessageListWidget::wheelEvent(QWheelEvent* event)
{
    stopAnimation();
    const int dy = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->pixelDelta().y();
    lockHoverForScroll();
    const bool report = m_follow && !m_follow->isProgrammaticScroll();
    if (report)
        m_follow->onUserScrollSessionStart();
    QAbstractScrollArea::wheelEvent(event);
    if (report && m_follow) {
        // A positive wheel delta moves towards earlier content.
        if (dy > 0)
            m_follow->onUserScrollUpIntent();
        m_follow->onUserScrollSessionEnd();
    }
    scheduleHoverUnlock();
}

// --- hover lock -------------------------------------------------------------------

void AiChatMessageListWidget::lockHoverForScroll()
{
    m_hoverUnlockTimer->stop();
    setHoverLocked(true);
}

void AiChatMessageListWidget::scheduleHoverUnlock()
{
    const QPointer self(this);
    m_hoverUnlockTimer->start(hoverUnlockDelay, false, [this, self] {
        if (self)
            setHoverLocked(false);
    });
}

void AiChatMessageListWidget::setHoverLocked(bool locked)
{
    if (m_hoverLocked == locked)
        return;
    m_hoverLocked = locked;
    m_hoverShield->setGeometry(viewport()->rect());
    m_hoverShield->setVisible(locked);
    if (locked)
        m_hoverShield->raise();
}
