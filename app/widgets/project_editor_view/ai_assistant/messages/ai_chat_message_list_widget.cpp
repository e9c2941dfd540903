#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_message_list_widget.h"

#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "services/ai/turn/ai_app_lifecycle_turn_helper.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_row_factory.h"

#include <QHash>
#include <QEasingCurve>
#include <QEvent>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// The turn helper's fingerprint of the list's children names only the ends
// of the list and the last message's length, so a change inside the list (a
// user message marked failed, an edited text of the same length) would keep
// the rows as they were: a hash over every row's id, role, status and text
// goes with it.
QString rowsFingerprint(const QList<MessageModel>& messages, bool streamingRow)
{
    size_t seed = qHash(messages.size());
    for (const MessageModel& message : messages)
        seed = qHashMulti(seed, message.uid, int(message.role), int(message.assistantDeliveryStatus), message.content);
    return AiAppLifecycleTurnHelper::chatListChildFingerprint(messages, false, streamingRow) + QLatin1Char('|')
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

QList<MessageModel> messagesOf(const QList<AiChatMessageListWidget::Row>& rows)
{
    QList<MessageModel> messages;
    messages.reserve(rows.size());
    for (const AiChatMessageListWidget::Row& row : rows)
        messages.append(row.message);
    return messages;
}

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
    }
    const QString fingerprint = rowsFingerprint(messagesOf(rows), streamingRow);
    const int previousCount = childCount();
    m_rows = rows;
    m_messageCount = std::max(messageCount, int(rows.size()));
    m_streamingRow = streamingRow;
    const bool rebuild = chatChanged || previousCount != childCount() || fingerprint != m_fingerprint;
    m_fingerprint = fingerprint;
    QStringList keys;
    for (const Row& row : m_rows)
        keys.append(row.message.uid);
    if (m_streamingRow)
        keys.append(streamingKey);
    m_cache.retainKeys(keys);
    if (!rebuild)
        return;
    // Rows whose key is gone (or whose hidden state flipped) are dropped;
    // the others are updated in place.
    const QSet<QString> present(keys.cbegin(), keys.cend());
    for (auto it = m_built.begin(); it != m_built.end();) {
        const int index = int(keys.indexOf(it.key()));
        const bool flipped = index >= 0 && index < m_rows.size() && m_rows[index].hiddenDeliveryError != it->hidden;
        if (!present.contains(it.key()) || flipped) {
            delete it->frame;
            it = m_built.erase(it);
        } else {
            updateBuiltRow(it.key(), index);
            ++it;
        }
    }
    relayout();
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
        m_factory.updateMessageRow(row.content, m_rows[index].message);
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
        const Row& row = m_rows[index];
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
    built.frame->show();
    return built;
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
    const QPointer self(this);
    GuardedScope::post(this, [this, self] {
        if (!self)
            return;
        m_relayoutQueued = false;
        relayout();
    });
}

void AiChatMessageListWidget::relayout()
{
    if (m_inRelayout)
        return;
    m_inRelayout = true;
    const int width = viewport()->width();
    const int viewHeight = viewport()->height();
    const int count = childCount();
    const double oldMax = m_maxExtent;
    const double offset = verticalScrollBar()->value();

    // The row at the top of the view keeps its place when rows above it are
    // measured anew (unless the view follows the end).
    int anchor = -1;
    double anchorShift = 0;
    const bool following = m_follow && m_follow->isStuck();
    if (m_laidOut && !following) {
        for (int i = 0; i < m_tops.size() && i < count; ++i) {
            if (m_tops[i] + 1 > offset || i == m_tops.size() - 1) {
                anchor = i;
                anchorShift = m_tops[i] - offset;
                break;
            }
        }
    }

    // The keys once: the passes below read each row's key several times.
    QStringList keys;
    keys.reserve(count);
    for (int i = 0; i < count; ++i)
        keys.append(keyForIndex(i));
    const auto key = [&keys](int i) { return keys[i]; };
    QList<double> heights(count);
    double targetOffset = offset;
    // Rows built in the previous pass: only their heights change between passes.
    QList<int> fresh;
    for (int pass = 0; pass < 4; ++pass) {
        // Heights: built rows measured (and stored), the rest from the cache.
        const auto heightAt = [&](int i) {
            const QString& k = keys[i];
            const auto built = m_built.find(k);
            if (built != m_built.end() && width > 0) {
                heights[i] = measure(*built, width);
                m_cache.store(k, heights[i]);
            } else {
                heights[i] = m_cache.extentOf(k).value_or(m_cache.unmeasuredExtent());
            }
        };
        if (pass == 0) {
            for (int i = 0; i < count; ++i)
                heightAt(i);
        } else {
            for (const int i : std::as_const(fresh))
                heightAt(i);
        }
        fresh.clear();
        m_tops = QList<double>(count);
        double y = topPadding;
        for (int i = 0; i < count; ++i) {
            m_tops[i] = y;
            y += heights[i];
        }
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
        int first = 0;
        while (first < count && m_tops[first] + heights[first] < from)
            ++first;
        QSet<QString> wanted;
        int last = first - 1;
        for (int i = first; i < count && m_tops[i] <= to; ++i) {
            wanted.insert(keys[i]);
            last = i;
        }
        bool changed = false;
        for (auto it = m_built.begin(); it != m_built.end();) {
            if (!wanted.contains(it.key())) {
                delete it->frame;
                it = m_built.erase(it);
                changed = true;
            } else {
                ++it;
            }
        }
        for (int i = first; i <= last; ++i) {
            const QString& k = keys[i];
            if (!m_built.contains(k) && (i < m_rows.size() || k == streamingKey)) {
                m_built.insert(k, buildRow(i));
                fresh.append(i);
                changed = true;
            }
        }
        if (!changed)
            break;
    }

    int lastBuilt = -1;
    for (int i = count - 1; i >= 0; --i) {
        if (m_built.contains(keys[i])) {
            lastBuilt = i;
            break;
        }
    }
    double end = topPadding;
    if (lastBuilt >= 0)
        end = m_tops[lastBuilt] + heights[lastBuilt];
    const double estimated =
        count > 0 ? topPadding + m_cache.estimateMaxScrollOffset(count, key, lastBuilt, end - topPadding) : 0;
    m_contentHeight = count > 0 ? estimated + bottomPadding : 0;
    m_maxExtent = std::max(0.0, std::ceil(m_contentHeight - viewHeight));
    m_laidOut = width > 0 && viewHeight > 0;

    QScrollBar* bar = verticalScrollBar();
    m_correcting = true;
    // While the user drags the handle the range holds; it catches up on release.
    if (!m_sliderDown)
        bar->setRange(0, int(m_maxExtent));
    bar->setPageStep(std::max(1, viewHeight));
    if (anchor >= 0 && int(std::lround(targetOffset)) != bar->value())
        bar->setValue(int(std::lround(std::clamp(targetOffset, 0.0, m_maxExtent))));
    m_correcting = false;
    const double value = bar->value();
    for (int i = 0; i < count; ++i) {
        const auto built = m_built.constFind(keys[i]);
        if (built != m_built.cend())
            built->frame->setGeometry(0, int(std::lround(m_tops[i] - value)), width, int(heights[i]));
    }
    m_hoverShield->setGeometry(viewport()->rect());
    m_hoverShield->raise();
    m_inRelayout = false;
    if (m_maxExtent != oldMax) {
        if (m_follow)
            m_follow->scheduleLayoutSync();
    }
}

void AiChatMessageListWidget::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void AiChatMessageListWidget::scrollContentsBy(int, int)
{
    relayout();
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
