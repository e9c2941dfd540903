/*
 * Builds and paints the widgets shown in place of the transcript or on top of it. The placeholder
 * and the empty state are centred columns of labels, and the empty state takes its texts from a
 * static function of chat and mode. The edge fade and the round button paint themselves from theme
 * colours. One progress value drives the button: the animation changes it, and both its position
 * and its opacity follow from it.
 */
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_transcript_views.h"

#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/loading/orvane_spinner.h"

#include <QEasingCurve>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

// Style sheets read the eight-digit form as alpha first, so a translucent palette colour keeps its
// alpha.
QString css(const PaletteColor& color)
{
    return color.toQColor().name(QColor::HexArgb);
}

} // namespace

AiChatHydratingPlaceholder::AiChatHydratingPlaceholder(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    // Equal stretches here and at the end of the column keep the spinner and text in the vertical
    // middle.
    column->addStretch(1);
    auto* spinner = new OrvaneSpinner(22, this);
    spinner->setColor(ThemeHelper::textMuted.toQColor());
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    auto* text = new QLabel(QStringLiteral("Loading conversation…"), this);
    text->setObjectName(QStringLiteral("hydrating_text"));
    text->setStyleSheet(QStringLiteral("color: %1; font-style: italic; font-size: %2px;").arg(css(ThemeHelper::textMuted))
        .arg(TypeScale::small));
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

AiChatEmptyState::Texts AiChatEmptyState::textsFor(bool chatOpen, AiAgentMode mode)
{
    // Without an open chat the mode has no effect on the texts.
    if (!chatOpen)
        return {QStringLiteral("No open conversations"), QStringLiteral("Start a new conversation with + to begin chatting.")};
    const QString title = QStringLiteral("What should we build?");
    switch (mode) {
    case AiAgentMode::autoMode:
        return {title, QStringLiteral("Orvane picks the right mode — build, fix, plan, or answer.")};
    case AiAgentMode::agent:
        return {title, QStringLiteral("Describe a feature and Orvane will scaffold it in real time.")};
    case AiAgentMode::plan:
        return {title, QStringLiteral("Get a step-by-step plan, then click Build when ready.")};
    case AiAgentMode::debug:
        return {title, QStringLiteral("Paste an error or describe a bug — hypothesize, reproduce, then fix.")};
    case AiAgentMode::multitask:
        return {title, QStringLiteral("List independent tasks — Orvane fans them out via parallel workers.")};
    case AiAgentMode::ask:
        return {title, QStringLiteral("Ask anything about your project — read-only; no files will change.")};
    }
    // Reached only by a value that matches no case; the switch has no default, so a compiler can
    // warn when a new mode is not handled.
    return {title, QString()};
}

AiChatEmptyState::AiChatEmptyState(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // In a pane too low for the wrapped texts the column scrolls instead of being cut off, while
    // the resizable content lets the stretches centre it in a taller one.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(8);
    column->addStretch(1);
    auto* icon = new QLabel(QStringLiteral("✦"), content);
    icon->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(css(ThemeHelper::textMuted))
        .arg(TypeScale::iconLarge));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    m_title = new QLabel(content);
    m_title->setObjectName(QStringLiteral("empty_title"));
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    m_title->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: 600;").arg(css(ThemeHelper::text))
        .arg(TypeScale::lead));
    column->addWidget(m_title);
    m_hint = new QLabel(content);
    m_hint->setObjectName(QStringLiteral("empty_hint"));
    m_hint->setAlignment(Qt::AlignHCenter);
    m_hint->setWordWrap(true);
    m_hint->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(css(ThemeHelper::textMuted))
        .arg(TypeScale::small));
    column->addWidget(m_hint);
    column->addStretch(1);
    // The scroll area takes ownership of the content, which was created without a parent. The
    // layout has to be set on it before this call.
    scroll->setWidget(content);
    // Gives the labels their texts from the start, so the widget is complete before a caller sets
    // a state.
    setState(false, AiAgentMode::autoMode);
}

void AiChatEmptyState::setState(bool chatOpen, AiAgentMode mode)
{
    const Texts texts = textsFor(chatOpen, mode);
    m_title->setText(texts.title);
    m_hint->setText(texts.hint);
}

QString AiChatEmptyState::title() const
{
    return m_title->text();
}

QString AiChatEmptyState::hint() const
{
    return m_hint->text();
}

AiChatListEdgeFade::AiChatListEdgeFade(bool top, QWidget* parent) : QWidget(parent), m_top(top)
{
    // The fade is a widget of its own, so without this it would take clicks and wheel turns meant
    // for what lies under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(fadeHeight);
}

void AiChatListEdgeFade::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The gradient starts at the outer edge: a top fade runs from 0 to 36, a bottom one from 36 to
    // 0.
    QLinearGradient gradient(0, m_top ? 0 : height(), 0, m_top ? height() : 0);
    QColor solid = ThemeHelper::panel.toQColor();
    // The clear end keeps the panel's colour and drops only its alpha, so the fade brings in no
    // other tint.
    QColor clear = solid;
    clear.setAlpha(0);
    gradient.setColorAt(0, solid);
    gradient.setColorAt(1, clear);
    p.fillRect(rect(), gradient);
}

AiChatScrollToBottomButton::AiChatScrollToBottomButton(QWidget* parent)
    : QAbstractButton(parent), m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("scroll_to_latest"));
    setToolTip(QStringLiteral("Scroll to latest"));
    setFixedSize(diameter, diameter);
    setCursor(Qt::PointingHandCursor);
    m_animation->setDuration(transitionMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_progress = v.toDouble();
        applyProgress();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // The widget is hidden only once the fade-out has run to its end; after a fade-in it has
        // to stay visible.
        if (!m_shown)
            hide();
    });
    hide();
}

void AiChatScrollToBottomButton::setShown(bool shown)
{
    // Repeated calls with the same state must not restart the animation.
    if (shown == m_shown)
        return;
    m_shown = shown;
    // Input is cut off as soon as hiding begins, so a click during the fade-out passes the button
    // by.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    m_animation->stop();
    // Starting from the current progress lets a reversal continue from where it is: hidden again
    // at 0.6, the button goes from 0.6 to 0 without a leap.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(shown ? 1.0 : 0.0);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    if (shown)
        show();
    raise();
    m_animation->start();
}

void AiChatScrollToBottomButton::setRestPosition(const QPoint& position)
{
    // The position is stored apart from the widget's own, which is offset during a transition, so
    // the parent can move the button while it is animating.
    m_rest = position;
    applyProgress();
}

// The offset shrinks as progress grows: 11 px down at 0, 6 px at 0.5 and none at 1.
void AiChatScrollToBottomButton::applyProgress()
{
    // From 35 % of its height below its place.
    move(m_rest.x(), m_rest.y() + int(std::lround((1.0 - m_progress) * 0.35 * diameter)));
    // Opacity depends on progress too, and a move alone does not ensure a repaint.
    update();
}

void AiChatScrollToBottomButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(std::clamp(m_progress, 0.0, 1.0));
    // The inset keeps the outline and its smoothed edge inside the widget, where they are not
    // clipped.
    const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(ThemeHelper::outline.toQColor(), 1));
    p.setBrush(underMouse() ? ThemeHelper::hoverFill.toQColor() : ThemeHelper::surface.toQColor());
    p.drawEllipse(circle);
    QPen arrow(ThemeHelper::text.toQColor(), 1.6);
    arrow.setCapStyle(Qt::RoundCap);
    arrow.setJoinStyle(Qt::RoundJoin);
    p.setPen(arrow);
    const QPointF c = circle.center();
    // For the 32 px button the centre is (16, 16), so the shaft runs from y 10 to 21 and the
    // head's two sides meet at its lower end.
    p.drawLine(QPointF(c.x(), c.y() - 6), QPointF(c.x(), c.y() + 5));
    QPainterPath head;
    head.moveTo(c.x() - 4.5, c.y() + 0.5);
    head.lineTo(c.x(), c.y() + 5);
    head.lineTo(c.x() + 4.5, c.y() + 0.5);
    // The brush of the circle is still set, and drawing the path with it would fill the open
    // arrowhead as a triangle.
    p.setBrush(Qt::NoBrush);
    p.drawPath(head);
}
