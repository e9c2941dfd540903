/*
 * Provides the header's busy-aware icon button and a small painted status label. The button keeps
 * its action in m_action apart from the base class, so that apply can take the action away while
 * busy and put it back afterwards. The label measures and paints with the same font, which keeps
 * its size hint true to what is drawn.
 */
#include "widgets/project_editor_view/ai_assistant/header/ai_chat_header_icon_button.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/loading/orvane_spinner.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_message_text_size.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_text.h"

#include <QPainter>

AiChatHeaderIconButton::AiChatHeaderIconButton(const QString& tooltip, const QString& iconName,
                                               std::function<void()> action, QWidget* parent)
    : IdePanelHeaderIconButton(tooltip, iconName, {}, parent), m_action(std::move(action))
{
    setIconColor(ThemeHelper::textMuted);
    setIconScale(1.0);
    apply();
}

void AiChatHeaderIconButton::setBusy(bool busy)
{
    // A repeated call with the same state must not replace the running spinner with a new one.
    if (busy == m_busy)
        return;
    m_busy = busy;
    apply();
}

void AiChatHeaderIconButton::setAction(std::function<void()> action)
{
    m_action = std::move(action);
    // While busy the new action is just stored; it takes effect at setBusy(false).
    apply();
}

void AiChatHeaderIconButton::apply()
{
    if (m_busy) {
        auto* spinner = new OrvaneSpinner(16);
        spinner->setColor(ThemeHelper::textMuted.at(0.9).toQColor());
        setContent(spinner);
        setOnPressed({});
        return;
    }
    setContent(nullptr);
    setOnPressed(m_action);
}

AiStatusLabelWidget::AiStatusLabelWidget(const QString& label, const QColor& color, QWidget* parent)
    : QWidget(parent), m_label(label), m_color(color)
{
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QFont AiStatusLabelWidget::labelFont() const
{
    return aiWorkLogFont(aiMessageTextSize(AiMessageTextSize::size12), 500);
}

QSize AiStatusLabelWidget::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    // Dot 7, gap 7, then the text: a label 40 wide and 15 high asks for 54 by 15. The 14 in
    // paintEvent is the same dot and gap, so change them together.
    return {7 + 7 + metrics.horizontalAdvance(m_label), std::max(7, metrics.height())};
}

void AiStatusLabelWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(QRectF(0, (height() - 7) / 2.0, 7, 7));
    painter.setPen(m_color);
    painter.setFont(labelFont());
    painter.drawText(QRect(14, 0, width() - 14, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
}
