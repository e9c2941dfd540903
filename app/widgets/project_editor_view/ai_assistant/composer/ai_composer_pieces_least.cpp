/*
 * Draws a small pill with an icon and a one-line label, and runs an optional callback when it is
 * clicked. The constructor takes the content and colours once; sizeHint() and paintEvent() then
 * rely on the same horizontal measures and on the font from chipFont(), so a pill given its hinted
 * width has room for the whole label. A left release inside the pill goes through tap(), which
 * code can also call directly.
 */
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_pieces_least.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_message_text_size.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_text.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace {

QFont chipFont()
{
    return aiWorkLogFont(aiMessageTextSize(AiMessageTextSize::size11), 500);
}

} // namespace

AiMessageChipPillWidget::AiMessageChipPillWidget(const QString& icon, const QString& label, const QString& tooltip,
                                                   const QColor& background, const QColor& foreground,
                                                   std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_label(label), m_background(background), m_foreground(foreground),
      m_onTap(std::move(onTap))
{
    setToolTip(tooltip);
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
    // Maximum lets a layout make the pill narrower than its hint but not wider; paintEvent() then
    // elides the label.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void AiMessageChipPillWidget::tap()
{
    if (m_onTap)
        m_onTap();
}

void AiMessageChipPillWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // The release also arrives here when the pointer has left the pill during the press, so the
    // position check lets the user drag off to cancel.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
    QWidget::mouseReleaseEvent(event);
}

QSize AiMessageChipPillWidget::sizeHint() const
{
    const QFontMetrics metrics(chipFont());
    // Left inset 8, icon 14, gap 4, label, right inset 10: a label 50 px wide gives 86.
    // paintEvent() starts its text at 26 (8 + 14 + 4), so both must change together.
    return {8 + 14 + 4 + metrics.horizontalAdvance(m_label) + 10, 24};
}

void AiMessageChipPillWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_background);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    MaterialIcons::paint(&painter, QRectF(8, (height() - 14) / 2.0, 14, 14), m_icon, 14, m_foreground);
    painter.setFont(chipFont());
    painter.setPen(m_foreground);
    const QRect textBox(26, 0, width() - 26 - 10, height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(chipFont()).elidedText(m_label, Qt::ElideRight, textBox.width()));
}

void openChatAttachmentImageViewer(QWidget*, const AiChatAttachmentPreviewSource&) {}
