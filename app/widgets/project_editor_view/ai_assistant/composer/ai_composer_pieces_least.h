#pragma once
// Stand-ins for pieces that the user bubble shows, until they land: the
// message's attachment chip pill (an icon and a label on a pill, with a
// tooltip and an optional tap). Opening an attached image in the image
// viewer does nothing yet.

#include "model/message/message_attachment_model.h"

#include <QColor>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class AiMessageChipPillWidget : public QWidget {
    Q_OBJECT
public:
    AiMessageChipPillWidget(const QString& icon, const QString& label, const QString& tooltip,
                             const QColor& background, const QColor& foreground, std::function<void()> onTap,
                             QWidget* parent = nullptr);

    QString label() const { return m_label; }
    QString iconName() const { return m_icon; }
    void tap();

protected:
    void mouseReleaseEvent(class QMouseEvent* event) override;
    void paintEvent(class QPaintEvent* event) override;
    QSize sizeHint() const override;

private:
    QString m_icon;
    QString m_label;
    QColor m_background;
    QColor m_foreground;
    std::function<void()> m_onTap;
};

// A preview source of the image viewer: the file name, the MIME type and the
// remote address (none when empty).
struct AiChatAttachmentPreviewSource {
    QString fileName;
    QString mimeType;
    std::optional<QString> remoteUrl;
    bool hasPreview() const { return remoteUrl && !remoteUrl->trimmed().isEmpty(); }
};
void openChatAttachmentImageViewer(QWidget* context, const AiChatAttachmentPreviewSource& source);
