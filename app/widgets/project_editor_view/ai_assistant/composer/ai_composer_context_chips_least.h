#pragma once
// Stand-in for the composer's context chips row and its pills until the
// mention field and chips land: a wrapping row of plain pills (icon, label,
// an optional remove cross) in the colour pair of the chip's category; no
// hover animation, and a chip's path is shown as it is in its tooltip.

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

// One pill; with a remove action it shows a close cross that runs it.
class AiComposerChipPillWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxLabelWidth = 160;

    AiComposerChipPillWidget(const QString& iconName, const QString& label, const QString& tooltip,
                             AiComposerChipColors colors, std::function<void()> onRemove = {},
                             QWidget* parent = nullptr);

    const QString& label() const { return m_label; }
    bool hasRemove() const { return bool(m_onRemove); }
    // Where the close cross lies (empty without a remove action).
    QRect removeRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_iconName;
    QString m_label;
    AiComposerChipColors m_colors;
    std::function<void()> m_onRemove;
};

// The chips, then the pending attachments; takes no space when both are empty.
class AiComposerContextChipsRowWidget : public QWidget {
    Q_OBJECT
public:
    explicit AiComposerContextChipsRowWidget(QWidget* parent = nullptr);

    void setContents(const QList<AiComposerContextChip>& chips, const QList<ChatPendingAttachmentModel>& attachments);
    QList<AiComposerChipPillWidget*> pills() const;

Q_SIGNALS:
    void removeChipRequested(const QString& chipKey);
    void removeAttachmentRequested(const QString& attachmentId);

private:
    QList<AiComposerContextChip> m_chips;
    QList<ChatPendingAttachmentModel> m_attachments;
    AiWrapRow* m_row = nullptr;
};
