/*
 * Draws the composer's pills and keeps the wrapping row that holds them. The row turns its two
 * lists into pills in setContents(), throwing the old ones away whenever a list changes, and gives
 * each pill a closure that emits the row's signal with the id of its chip or attachment. A pill
 * knows nothing of the lists: it runs its closure on a click and leaves the removal to whoever
 * listens. Its size, its cross and its painting use the same paddings, and its colours follow
 * hoverAmount(), which the enter and leave events drive.
 */
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_context_chips_row.h"

#include "infra/custom_text_size/custom_text_size.h"
#include "model/ai/ai_path_display_helper.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/theme_roles.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_text_style.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_card_parts.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// These sizes enter sizeHint(), removeRect() and paintEvent() alike, so a change here moves the
// measured width and the painted parts together.
constexpr double iconSize = 13.0;
constexpr double crossSize = 12.0;
constexpr int pillHeight = 24;

} // namespace

namespace AiComposerChipStyle {

// Files, folders and recent entries share the files pair, which also answers for a value outside
// the enum. There is no default label, so a compiler that checks enum switches can point out a
// category added later.
AiComposerChipColors colorsFor(AiComposerSlashCategory category)
{
    switch (category) {
    case AiComposerSlashCategory::pages:
        return {ThemeRole::chipPagesFill, ThemeRole::chipPagesText};
    case AiComposerSlashCategory::project:
        return {ThemeRole::chipProjectFill, ThemeRole::chipProjectText};
    case AiComposerSlashCategory::otherProjects:
        return {ThemeRole::chipOtherProjectsFill, ThemeRole::chipOtherProjectsText};
    case AiComposerSlashCategory::pinnedProjects:
        return {ThemeRole::chipPinnedProjectsFill, ThemeRole::chipPinnedProjectsText};
    case AiComposerSlashCategory::commands:
        return {ThemeRole::chipCommandsFill, ThemeRole::chipCommandsText};
    case AiComposerSlashCategory::files:
    case AiComposerSlashCategory::folders:
    case AiComposerSlashCategory::recent:
        break;
    }
    return {ThemeRole::chipFilesFill, ThemeRole::chipFilesText};
}

// The comparison is case-sensitive and SVG is kept apart from the other images: image/png gives
// the image icon, while image/svg+xml and an empty type both end at the paper clip.
QString attachmentIconName(const QString& mimeType)
{
    if (mimeType.startsWith(QStringLiteral("image/")) && mimeType != QStringLiteral("image/svg+xml"))
        return QStringLiteral("image");
    if (mimeType.startsWith(QStringLiteral("video/")))
        return QStringLiteral("videocam");
    return QStringLiteral("attach_file");
}

} // namespace AiComposerChipStyle

AiComposerChipPillWidget::AiComposerChipPillWidget(const QString& iconName, const QString& label,
                                                   const QString& tooltip, AiComposerChipColors colors,
                                                   std::function<void()> onRemove, QWidget* parent,
                                                   std::function<void()> onTap)
    : QWidget(parent), m_iconName(iconName), m_label(label), m_colors(colors), m_onRemove(std::move(onRemove)),
      m_onTap(std::move(onTap)), m_hover(new QVariantAnimation(this))
{
    setToolTip(tooltip);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
    m_hover->setDuration(hoverMs);
    m_hover->setEasingCurve(QEasingCurve::OutCubic);
    // Both ends start at 0 because hoverAmount() reads the end value while the animation stands
    // still, so a pill that was never hovered reports rest.
    m_hover->setStartValue(0.0);
    m_hover->setEndValue(0.0);
    connect(m_hover, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

// While the animation runs this is its current value, otherwise the target it was last given. That
// target is the resting state, so no separate hovered flag has to be kept in step.
double AiComposerChipPillWidget::hoverAmount() const
{
    return m_hover->state() == QAbstractAnimation::Running ? m_hover->currentValue().toDouble()
                                                           : m_hover->endValue().toDouble();
}

void AiComposerChipPillWidget::hoverTo(double target)
{
    // Read before stop(): once stopped, hoverAmount() would give the old target instead of the
    // point reached. If the pointer leaves at 0.4 on the way to 1, the pill eases from 0.4 down to
    // 0; read later, it would first jump to 1.
    const double from = hoverAmount();
    m_hover->stop();
    m_hover->setStartValue(from);
    m_hover->setEndValue(target);
    m_hover->start();
}

void AiComposerChipPillWidget::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    hoverTo(1.0);
}

void AiComposerChipPillWidget::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    hoverTo(0.0);
}

bool AiComposerChipPillWidget::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // The tooltip waits 400 ms from the moment the pointer rests.
        const QPoint global = static_cast<QHelpEvent*>(event)->globalPos();
        const QPointer<AiComposerChipPillWidget> alive(this);
        // The pointer is checked again when the timer fires, so a pill it has left meanwhile shows
        // nothing.
        QTimer::singleShot(tooltipDelayMs, this, [alive, global] {
            if (alive && alive->underMouse())
                QToolTip::showText(global, alive->toolTip(), alive);
        });
        // Reporting the event as handled keeps QWidget from showing the tooltip at once.
        return true;
    }
    return QWidget::event(event);
}

// The paddings must match those in paintEvent(), or the label is elided too early or leaves a gap.
// A 50-px label with a cross gives 8 + 13 + 5 + 50 + 20 = 96, without one 84; the label counts for
// at most 160, so a pill with a cross never asks for more than 206. Rounding up keeps a fractional
// text width from costing the last letters.
QSize AiComposerChipPillWidget::sizeHint() const
{
    const QFontMetricsF metrics(aiComposerFont(CustomTextSize::size12(), 600));
    const double label = qMin<double>(maxLabelWidth, metrics.horizontalAdvance(m_label));
    const double right = hasRemove() ? 4 + crossSize + 4 : 8;
    return {qCeil(8 + iconSize + 5 + label + right), pillHeight};
}

QRect AiComposerChipPillWidget::removeRect() const
{
    if (!hasRemove())
        return {};
    // The cross sits 4 px from the right edge and is centred vertically: in a pill of 96 by 24 it
    // starts at 80, 6.
    return QRect(width() - 4 - int(crossSize), (height() - int(crossSize)) / 2, int(crossSize), int(crossSize));
}

void AiComposerChipPillWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the centre of the 1-px border on pixel centres, so the line stays
    // sharp and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double hover = hoverAmount();
    // Halfway through the hover the border stands at 0.18 + 0.17 * 0.5 = 0.265 and the fill has
    // moved 4 % toward the foreground.
    painter.setPen(QPen(m_colors.foreground.at(0.18 + (0.35 - 0.18) * hover).toQColor(), 1.0));
    painter.setBrush(m_colors.background.lerpTo(m_colors.foreground, 0.08 * hover).toQColor());
    painter.drawRoundedRect(box, 8, 8);
    const QColor foreground = m_colors.foreground.toQColor();
    MaterialIcons::paint(&painter, QRectF(8, (height() - iconSize) / 2, iconSize, iconSize), m_iconName, iconSize,
                         foreground);
    const double left = 8 + iconSize + 5;
    const double right = hasRemove() ? 4 + crossSize + 4 : 8;
    const QRectF labelBox(left, 0, width() - left - right, height());
    painter.setFont(aiComposerFont(CustomTextSize::size12(), 600));
    painter.setPen(foreground);
    const QString shown = QFontMetricsF(aiComposerFont(CustomTextSize::size12(), 600)).elidedText(m_label, Qt::ElideRight, labelBox.width());
    painter.drawText(labelBox, Qt::AlignVCenter | Qt::AlignLeft, shown);
    if (hasRemove())
        MaterialIcons::paint(&painter, QRectF(removeRect()), QStringLiteral("close"), crossSize,
                             m_colors.foreground.at(0.75).toQColor());
}

void AiComposerChipPillWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // The cross takes clicks 3 px beyond its edges, an 18-px square, and is tested before the tap
    // so that removing does not also run the tap. Both tests use the release point, so letting go
    // elsewhere cancels the click.
    if (hasRemove() && removeRect().adjusted(-3, -3, 3, 3).contains(at)) {
        const std::function<void()> remove = m_onRemove; // the row may rebuild, deleting this pill
        remove();
        return;
    }
    if (hasTap() && rect().contains(at)) {
        // Copied for the same reason as the remove action: the function must outlive the pill if
        // running it deletes the pill. No member may be touched after the call.
        const std::function<void()> tap = m_onTap;
        tap();
    }
}

QString AiComposerContextChipsRowWidget::tooltipFor(const AiComposerContextChip& chip)
{
    // An empty path counts as no path, so the tooltip falls back to the label.
    const QString shown = chip.path && !chip.path->isEmpty() ? *chip.path : chip.label;
    return AiPathDisplayHelper::looksLikeAbsolutePath(shown) ? AiPathDisplayHelper::forChat(shown) : shown;
}

AiComposerContextChipsRowWidget::AiComposerContextChipsRowWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 0);
    layout->setSpacing(0);
    hide();
}

QList<AiComposerChipPillWidget*> AiComposerContextChipsRowWidget::pills() const
{
    QList<AiComposerChipPillWidget*> found;
    // No row exists before the first contents arrive or while both lists are empty.
    if (!m_row)
        return found;
    for (QWidget* item : m_row->items())
        if (auto* pill = qobject_cast<AiComposerChipPillWidget*>(item))
            found.append(pill);
    return found;
}

void AiComposerContextChipsRowWidget::setContents(const QList<AiComposerContextChip>& chips,
                                                  const QList<ChatPendingAttachmentModel>& attachments)
{
    // Unchanged contents keep their pills, and with them a running hover or a waiting tooltip.
    // With both lists empty there is no row, so the call goes on and merely hides the widget
    // again.
    if (m_row && chips == m_chips && attachments == m_attachments)
        return;
    m_chips = chips;
    m_attachments = attachments;
    if (m_row) {
        // The call may come from a pill's own remove action, so the row is deleted later, from the
        // event loop, after that action has returned. Until then it is hidden, so it neither shows
        // nor takes room beside its successor.
        m_row->hide();
        m_row->deleteLater();
        m_row = nullptr;
    }
    setVisible(!chips.isEmpty() || !attachments.isEmpty());
    if (chips.isEmpty() && attachments.isEmpty())
        return;
    m_row = new AiWrapRow(6, 6, this);
    for (const AiComposerContextChip& chip : chips) {
        // The closure keeps its own copy of the id, as the chip it comes from belongs to the
        // caller's list.
        const QString key = chip.id;
        m_row->addItem(new AiComposerChipPillWidget(
            chip.icon(), chip.displayLabel(), tooltipFor(chip),
            AiComposerChipStyle::colorsFor(chip.category), [this, key] { Q_EMIT removeChipRequested(key); }));
    }
    for (const ChatPendingAttachmentModel& attachment : attachments) {
        const QString id = attachment.id;
        m_row->addItem(new AiComposerChipPillWidget(
            AiComposerChipStyle::attachmentIconName(attachment.mimeType), attachment.fileName, attachment.fileName,
            AiComposerChipStyle::colorsFor(AiComposerSlashCategory::files),
            [this, id] { Q_EMIT removeAttachmentRequested(id); }));
    }
    layout()->addWidget(m_row);
}
