/*
 * Fades a one-line notice in and out, driven by the source's mode notice. A change of the source
 * reaches onSourceChanged, which stores the text and calls animateTo when visibility flips; the
 * animation moves m_progress between 0 and 1, and applyProgress turns that number into text,
 * place, opacity and visibility. The stored text outlives the source's notice until the fade-out
 * ends, so the pill does not go blank while it can still be seen.
 */
#include "widgets/project_editor_view/ai_assistant/header/ai_agent_mode_switch_toast.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_chat_header_source.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>

namespace {

// The pill's rounded surface.
class Pill final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ThemeHelper::outline.toQColor(), 1));
        painter.setBrush(ThemeHelper::panel.toQColor());
        // The 1 px outline is centred on its path, so half a pixel of inset keeps it inside the
        // widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
};

} // namespace

AiAgentModeSwitchToast::AiAgentModeSwitchToast(AiChatHeaderSource& source, QWidget* parent)
    : QWidget(parent), m_source(source), m_pill(new Pill(this)), m_text(new QLabel)
{
    auto* row = new QHBoxLayout(m_pill);
    row->setContentsMargins(12, 6, 14, 6);
    row->setSpacing(6);
    auto* icon = new QLabel;
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("undo"), 14, ThemeHelper::primary.toQColor()).pixmap(14, 14));
    row->addWidget(icon);
    QFont font = m_text->font();
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    m_text->setFont(font);
    m_text->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeHelper::text.css()));
    row->addWidget(m_text, 1);
    m_opacity = new QGraphicsOpacityEffect(m_pill);
    m_pill->setGraphicsEffect(m_opacity);
    setFixedHeight(40);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&source, &AiChatHeaderSource::changed, this, &AiAgentModeSwitchToast::onSourceChanged);
    onSourceChanged();
    // When the source starts without a notice, onSourceChanged returns early, and this call is
    // what hides the pill.
    applyProgress();
}

void AiAgentModeSwitchToast::onSourceChanged()
{
    const std::optional<QString> notice = m_source.agentModeNotice();
    const bool visible = notice && !notice->isEmpty();
    if (visible) {
        if (notice != m_notice) {
            m_notice = notice;
            applyProgress(); // the new text, elided to the width
        }
    }
    if (visible == m_visible)
        return;
    m_visible = visible;
    setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    animateTo(visible ? 1.0 : 0.0);
}

void AiAgentModeSwitchToast::animateTo(double target)
{
    // Stopping an animation midway does not emit finished, so a fade-out cut short by a new notice
    // cannot clear that notice. The pointer turns null once an animation has deleted itself.
    if (m_animation)
        m_animation->stop();
    auto* animation = new QVariantAnimation(this);
    // Starting from the present progress avoids a jump: a fade-out begun at 0.4 runs from 0.4 to
    // 0.
    animation->setStartValue(m_progress);
    animation->setEndValue(target);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        applyProgress();
    });
    connect(animation, &QVariantAnimation::finished, this, [this, target] {
        m_progress = target;
        if (target == 0.0)
            m_notice.reset();
        applyProgress();
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void AiAgentModeSwitchToast::applyProgress()
{
    const QString text = m_notice.value_or(QString());
    // At a width of 300 the text gets at most 228; margins, icon and gap add 12 + 14 + 14 + 6 =
    // 46, so the pill stays within the width.
    const int maxText = std::max(0, width() - 24 - 48);
    m_text->setText(QFontMetrics(m_text->font()).elidedText(text, Qt::ElideRight, maxText));
    m_pill->adjustSize();
    const QSize size(std::min(m_pill->sizeHint().width(), width()), m_pill->sizeHint().height());
    const int restY = (height() - size.height()) / 2;
    // For a pill 28 high the slide is 6 px at progress 0, 3 px at 0.5 and none at 1.
    const int slide = qRound((1.0 - m_progress) * 0.2 * size.height());
    m_pill->setGeometry((width() - size.width()) / 2, restY + slide, size.width(), size.height());
    m_opacity->setOpacity(m_progress);
    m_pill->setVisible(m_progress > 0.0);
}

void AiAgentModeSwitchToast::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout places the pill, so a new width needs the text elided and the pill centred again.
    applyProgress();
}
