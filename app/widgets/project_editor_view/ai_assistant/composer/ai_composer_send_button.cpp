/*
 * Decides from one set of inputs whether a submit is possible and what the round button shows, and
 * reports clicks on it. setInputs() stores the inputs and refreshes tooltip, cursor and picture;
 * painting and clicking ask the same rules again, so look and behaviour agree. The rule functions
 * keep no state, and the order of their checks sets which condition wins.
 */
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_send_button.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"

#include <QMouseEvent>
#include <QPainter>

namespace AiComposerSendButtonRules {

bool isBlocked(const AiComposerSendButtonInputs& inputs)
{
    return inputs.sendBlockReason && !inputs.sendBlockReason->trimmed().isEmpty();
}

bool isEnabled(const AiComposerSendButtonInputs& inputs)
{
    // These conditions win over everything below: even a queued prompt being edited cannot be
    // saved without content. After them, queuePending disables the button only when neither
    // editing nor queueing applies.
    if (isBlocked(inputs) || inputs.optimising || !inputs.hasContent)
        return false;
    if (inputs.editingQueued || inputs.canQueue)
        return true;
    return !inputs.queuePending;
}

QString iconName(const AiComposerSendButtonInputs& inputs)
{
    if (inputs.editingQueued)
        return QStringLiteral("check");
    if (inputs.canQueue)
        return QStringLiteral("queue");
    return QStringLiteral("arrow_upward");
}

QString tooltip(const AiComposerSendButtonInputs& inputs)
{
    // The block reason comes first, also during an edit; isBlocked() has made sure that the
    // optional holds a value. Optimising or missing content disables the button without changing
    // the tooltip.
    if (isBlocked(inputs))
        return inputs.sendBlockReason->trimmed();
    if (inputs.editingQueued)
        return QStringLiteral("Save queue edit");
    if (inputs.queuePending && !inputs.canQueue)
        return QStringLiteral("Queued messages are sending");
    if (!inputs.canQueue)
        return QStringLiteral("Send");
    // A count of 0 or less leaves the number out; 2 gives "Queue message (2 waiting)".
    if (inputs.queuedCount <= 0)
        return QStringLiteral("Queue message");
    return QStringLiteral("Queue message (%1 waiting)").arg(inputs.queuedCount);
}

} // namespace AiComposerSendButtonRules

AiAssistantComposerSendButton::AiAssistantComposerSendButton(QWidget* parent) : QWidget(parent)
{
    setFixedSize(side, side);
    setToolTip(AiComposerSendButtonRules::tooltip(m_inputs));
}

void AiAssistantComposerSendButton::setInputs(const AiComposerSendButtonInputs& inputs)
{
    // Equal inputs return early, so callers may pass them as often as they like without causing
    // repaints.
    if (inputs == m_inputs)
        return;
    m_inputs = inputs;
    setToolTip(AiComposerSendButtonRules::tooltip(m_inputs));
    setCursor(isSendEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void AiAssistantComposerSendButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isSendEnabled();
    painter.setPen(Qt::NoPen);
    painter.setBrush(enabled ? ThemeHelper::primary.toQColor() : ThemeHelper::hoverFill.toQColor());
    painter.drawEllipse(QRectF(rect()));
    // Centres the icon: in the 32 px circle, 16 - 9 puts the 18 px box at 7 on both axes.
    const QRectF box(QRectF(rect()).center() - QPointF(iconSize / 2, iconSize / 2), QSizeF(iconSize, iconSize));
    MaterialIcons::paint(&painter, box, iconName(), iconSize,
                         enabled ? ThemeHelper::white.toQColor() : ThemeHelper::textMuted.toQColor());
}

void AiAssistantComposerSendButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The widget itself stays enabled and receives clicks at any time, so the rule has to be
    // checked here.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isSendEnabled())
        Q_EMIT pressed();
}
