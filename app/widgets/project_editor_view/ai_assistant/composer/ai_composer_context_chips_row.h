#pragma once
// The composer's context chips row: a wrapping row of pills (icon, label, a
// remove cross), one per context chip and then one per pending attachment,
// in the colour pair of the chip's category. The same pills show the prompt
// queue's attachments, and their colours paint the mention pills of the
// composer's text.

#include "infra/theme_helper/palette_color.h"
#include "model/message/message_attachment_model.h"
#include "services/ai/context/ai_composer_context_chip.h"

#include <QList>
#include <QWidget>

#include <functional>

class AiWrapRow;

struct AiComposerChipColors {
    PaletteColor background;
    PaletteColor foreground;
};

namespace AiComposerChipStyle {
AiComposerChipColors colorsFor(AiComposerSlashCategory category);
// Image, video camera or paper clip by MIME type.
QString attachmentIconName(const QString& mimeType);
} // namespace AiComposerChipStyle

// One pill; with a remove action it shows a close cross that runs it, with
// a tap action the whole pill is clickable. Hovering eases the fill 8 %
// toward the foreground and the border from 18 % to 35 % over 120 ms.
class AiComposerChipPillWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxLabelWidth = 160;
    static constexpr int hoverMs = 120;
    static constexpr int tooltipDelayMs = 400;

    AiComposerChipPillWidget(const QString& iconName, const QString& label, const QString& tooltip,
                             AiComposerChipColors colors, std::function<void()> onRemove = {},
                             QWidget* parent = nullptr, std::function<void()> onTap = {});

    const QString& label() const { return m_label; }
    const QString& iconName() const { return m_iconName; }
    bool hasRemove() const { return bool(m_onRemove); }
    bool hasTap() const { return bool(m_onTap); }
    // Where the close cross lies (empty without a remove action).
    QRect removeRect() const;
    QSize sizeHint() const override;
    // 0 at rest, 1 while hovered (eased in between).
    double hoverAmount() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void hoverTo(double target);

    QString m_iconName;
    QString m_label;
    AiComposerChipColors m_colors;
    std::function<void()> m_onRemove;
    std::function<void()> m_onTap;
    class QVariantAnimation* m_hover = nullptr;
};

// The chips, then the pending attachments; takes no space when both are empty.
class AiComposerContextChipsRowWidget : public QWidget {
    Q_OBJECT
public:
    explicit AiComposerContextChipsRowWidget(QWidget* parent = nullptr);

    void setContents(const QList<AiComposerContextChip>& chips, const QList<ChatPendingAttachmentModel>& attachments);
    // A chip's tooltip: its path, else its label; an absolute one in its chat form.
    static QString tooltipFor(const AiComposerContextChip& chip);
    QList<AiComposerChipPillWidget*> pills() const;

Q_SIGNALS:
    void removeChipRequested(const QString& chipKey);
    void removeAttachmentRequested(const QString& attachmentId);

private:
    QList<AiComposerContextChip> m_chips;
    QList<ChatPendingAttachmentModel> m_attachments;
    AiWrapRow* m_row = nullptr;
};
