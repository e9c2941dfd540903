#pragma once
// The full-size viewer of one image attachment: a dark panel with the picture
// (fitted, in a zoom-and-pan surface from a quarter to eight times), a close
// button at the top right and the file name on a pill at the bottom left.
// A local file is shown before a remote address, which is then never loaded;
// a picture that cannot be read or loaded shows "Could not load image", a
// source with neither shows "Image unavailable".

#include "model/message/chat_attachment_preview_source.h"

#include <QImage>
#include <QPointF>
#include <QWidget>

#include <QCoro/QCoroTask>

class OrvaneModalRoute;
class QLabel;
class QStackedLayout;

// The picture, fitted inside the surface and scaled around the centre by the
// zoom; the wheel zooms, a drag pans.
class ChatAttachmentImageZoomSurface : public QWidget {
    Q_OBJECT
public:
    static constexpr double minZoom = 0.25;
    static constexpr double maxZoom = 8.0;

    explicit ChatAttachmentImageZoomSurface(const QImage& image, QWidget* parent = nullptr);

    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    const QImage& image() const { return m_image; }
    // Where the picture is drawn at the current zoom and pan.
    QRectF pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QImage m_image;
    double m_zoom = 1.0;
    QPointF m_pan;
    QPointF m_dragFrom;
};

class ChatAttachmentImageViewerWidget : public QWidget {
    Q_OBJECT
public:
    enum class BodyState { Loading, Image, LoadFailed, Unavailable };

    explicit ChatAttachmentImageViewerWidget(const ChatAttachmentPreviewSource& source,
                                             std::function<void()> onClose = {}, QWidget* parent = nullptr);

    // Opens the viewer over `context`'s window; null when it could not open.
    static OrvaneModalRoute* open(QWidget* context, const ChatAttachmentPreviewSource& source);
    // Completes when the viewer closes (close button, Escape, a click outside).
    static QCoro::Task<void> show(QWidget* context, ChatAttachmentPreviewSource source);
    using QWidget::show;

    BodyState bodyState() const { return m_state; }
    ChatAttachmentImageZoomSurface* zoomSurface() const { return m_surface; }
    QSize sizeHint() const override;

private:
    QCoro::Task<void> loadRemote(QString address);
    void showImage(const QImage& image);
    void showFailure(const QString& title);

    ChatAttachmentPreviewSource m_source;
    BodyState m_state = BodyState::Loading;
    QWidget* m_body = nullptr;
    QStackedLayout* m_bodyStack = nullptr;
    ChatAttachmentImageZoomSurface* m_surface = nullptr;
    QSize m_imageSize;
};
