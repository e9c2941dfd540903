/*
 * Puts a content widget into a vertical scroll area and lays a "more below" bar over the bottom
 * edge while there is more to scroll to. Scroll bar signals call syncHint() directly, whereas
 * showing the panel or changing the content key posts one joint call. syncHint() decides whether
 * the hint is wanted and starts an animation, whose values become the bar's opacity. The bar
 * itself is never hidden: at opacity 0 it paints nothing, and it lets the mouse through at any
 * time.
 */
#include "widgets/common/orvane_scrollable_overflow_hint.h"

#include "infra/crash/guarded_scope.h"
#include "infra/custom_text_size/custom_text_size.h"
#include "infra/orvane_scroll_behavior/orvane_scroll_behavior.h"
#include "infra/orvane_scroll_behavior/scroll_edge_fade_logic.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/orvane_scroll_configuration.h"
#include "widgets/common/orvane_scroll_edge_fade.h"
#include "widgets/common/scroll_bar_metrics.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

// The bar under the panel's bottom edge: a gradient from the ground colour at
// alpha 0 to 0.96, a downward chevron and the message, centred.
class ScrollMoreHintBar final : public QWidget {
public:
    static constexpr double chevronSize = 16.0;
    static constexpr double gap = 4.0;
    // Left, top, right, bottom. The large top value leaves room for the gradient to build up above
    // the text.
    static constexpr QMarginsF padding{12, 22, 12, 10};

    ScrollMoreHintBar(const QString& message, PaletteColor color, QWidget* parent)
        : QWidget(parent), m_message(message), m_color(color)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        update();
    }
    double opacity() const { return m_opacity; }

    // Both sizeHint() and paintEvent() take the font from here, so the measured height fits the
    // text that is drawn.
    QFont messageFont() const
    {
        TextStyleSpec style;
        style.pixelSize = CustomTextSize::size11();
        style.weight = 600;
        return ThemeHelper::font(style, font());
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(messageFont());
        // A font height of 15 px gives a line of 18 px and a bar of 22 + 18 + 10 = 50 px; below
        // about 13.3 px the chevron's 16 px decide and the bar is 48 px high.
        const double lineHeight = qMax(chevronSize, metrics.height() * 1.2);
        return QSize(int(padding.left() + chevronSize + gap + metrics.horizontalAdvance(m_message) + padding.right()),
                     int(std::ceil(padding.top() + lineHeight + padding.bottom())));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_opacity <= 0.0)
            return;
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient ground(QPointF(0, 0), QPointF(0, height()));
        ground.setColorAt(0.0, m_color.at(0.0));
        // In a 50 px bar this stop lies at 21 px, just above the 22 px padding, so the text stands
        // on nearly solid ground.
        ground.setColorAt(0.42, m_color.at(0.82));
        ground.setColorAt(1.0, m_color.at(0.96));
        painter.fillRect(rect(), ground);

        const QFont font = messageFont();
        const QFontMetricsF metrics(font);
        const QRectF inner = QRectF(rect()).marginsRemoved(padding);
        // The text gives way when the row is too wide. In a 200 px bar the inner width is 176,
        // which leaves 156 for text: a 120 px message makes a row of 140 starting at x 30, while a
        // 300 px one is cut to 156 and starts at x 12.
        const double textWidth = qMin(metrics.horizontalAdvance(m_message), qMax(0.0, inner.width() - chevronSize - gap));
        const double rowWidth = chevronSize + gap + textWidth;
        const double left = inner.left() + (inner.width() - rowWidth) / 2.0;
        const double centreY = inner.center().y();

        // The chevron, drawn as an icon glyph of 16 px would be.
        QPainterPath chevron;
        chevron.moveTo(left + 4.5, centreY - 2.5);
        chevron.lineTo(left + 8.0, centreY + 1.5);
        chevron.lineTo(left + 11.5, centreY - 2.5);
        painter.setPen(QPen(ThemeHelper::textMuted.at(0.95).toQColor(), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(chevron);

        painter.setFont(font);
        painter.setPen(ThemeHelper::textMuted.toQColor());
        // The extra pixel, here and in the rectangle below, keeps rounding from eliding a message
        // that just fits.
        const QString text = metrics.elidedText(m_message, Qt::ElideRight, textWidth + 1);
        painter.drawText(QRectF(left + chevronSize + gap, inner.top(), textWidth + 1, inner.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }

private:
    QString m_message;
    PaletteColor m_color;
    double m_opacity = 0.0;
};

OrvaneScrollableOverflowHint::OrvaneScrollableOverflowHint(QWidget* content, const QString& hintText,
                                                           PaletteColor barColor, const QMarginsF& padding,
                                                           QWidget* parent)
    : QWidget(parent)
{
    m_area = new QScrollArea(this);
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setWidgetResizable(true);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The application's behaviour: a guarded scrollbar and one 36-px fade,
    // which also takes the content key. A Qt scroll area never overscrolls,
    // as the panel's clamping asks.
    OrvaneScrollConfiguration::apply(m_area, OrvaneScrollBehavior());
    m_fade = OrvaneScrollConfiguration::edgeFadeOf(m_area, Qt::Vertical);

    auto* holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(qRound(padding.left()), qRound(padding.top()), qRound(padding.right()),
                                     qRound(padding.bottom()));
    holderLayout->addWidget(content);
    // The stretch takes up spare height, so short content stays at the top.
    holderLayout->addStretch(1);
    m_area->setWidget(holder);
    // No ground of its own: the panel shows whatever it is placed on.
    m_area->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget() turns this property on for the widget it receives, so it can only
    // be cleared after that call.
    holder->setAutoFillBackground(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_area);

    // The bar is left out of the layout so that it overlaps the scroll area; layoutBar() gives it
    // its place.
    m_bar = new ScrollMoreHintBar(hintText, barColor, this);
    m_bar->raise();

    m_opacity = new QVariantAnimation(this);
    m_opacity->setDuration(fadeDurationMs);
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    // The curve starts fast and slows down towards the end value.
    easeOut.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    m_opacity->setEasingCurve(easeOut);
    connect(m_opacity, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { m_bar->setOpacity(value.toDouble()); });

    QScrollBar* bar = m_area->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &OrvaneScrollableOverflowHint::syncHint);
    connect(bar, &QScrollBar::rangeChanged, this, &OrvaneScrollableOverflowHint::syncHint);
}

OrvaneScrollableOverflowHint::~OrvaneScrollableOverflowHint() = default;

QWidget* OrvaneScrollableOverflowHint::hintBar() const
{
    return m_bar;
}

void OrvaneScrollableOverflowHint::setContentKey(const QVariant& key)
{
    if (key == m_contentKey)
        return;
    m_contentKey = key;
    // The fade goes first: it pulls a leftover scroll offset back into range, and the hint is then
    // judged from the new position.
    if (m_fade)
        m_fade->setContentKey(key);
    scheduleSync();
}

void OrvaneScrollableOverflowHint::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutBar();
}

void OrvaneScrollableOverflowHint::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    layoutBar();
    // The scroll range may still change while the panel is being laid out, so the hint is checked
    // in a posted call as well.
    scheduleSync();
}

void OrvaneScrollableOverflowHint::layoutBar()
{
    const int height = m_bar->sizeHint().height();
    // In a panel of 320 by 200 px a 50 px bar covers the full width from y 150 down.
    m_bar->setGeometry(0, this->height() - height, width(), height);
    m_bar->raise();
}

void OrvaneScrollableOverflowHint::scheduleSync()
{
    // Several requests before the posted call runs share that one call.
    if (m_syncPending)
        return;
    m_syncPending = true;
    GuardedScope::post(this, [this] {
        // Cleared before syncHint(), so a request made during it posts a new call instead of being
        // dropped.
        m_syncPending = false;
        syncHint();
    });
}

void OrvaneScrollableOverflowHint::syncHint()
{
    const std::optional<bool> visible = overflowHintVisible(scrollBarMetrics(m_area->verticalScrollBar()));
    // No answer from the metrics keeps the present state. An unchanged answer returns too,
    // otherwise each scroll step would restart the animation.
    if (!visible || *visible == m_showHint)
        return;
    m_showHint = *visible;
    m_opacity->stop();
    // Starting from the opacity now on screen avoids a jump when the direction turns midway: a
    // fade-in stopped at 0.4 runs back from 0.4 to 0.
    m_opacity->setStartValue(m_bar->opacity());
    m_opacity->setEndValue(m_showHint ? 1.0 : 0.0);
    m_opacity->start();
}
