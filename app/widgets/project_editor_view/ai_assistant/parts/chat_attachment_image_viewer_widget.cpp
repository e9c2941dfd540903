/*
 * Shows one chat attachment picture in a modal dialog, with zooming by wheel and panning by drag.
 * The constructor builds a rounded panel with a stacked body, then chooses a source: a local file
 * is read at once, a storage address is fetched by a coroutine behind a spinner, and with neither
 * a failure page appears. Both routes end in showImage or showFailure, which add a page, make it
 * current and set the state. The size hint follows the loaded picture, and the placement given to
 * the dialog fits that hint into the overlay.
 */
#include "widgets/project_editor_view/ai_assistant/parts/chat_attachment_image_viewer_widget.h"

#include "infra/custom_text_size/custom_text_size.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/crash/guarded_scope.h"
#include "remote/request/http_client.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/loading/orvane_spinner.h"

#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int inset = 24;
constexpr std::chrono::milliseconds remoteTimeout{30000};
// 40 MiB, or 41,943,040 bytes, handed to the request as its limit; the first factor is 64-bit, so
// the product is too.
constexpr qint64 remoteMaxBytes = 40LL * 1024 * 1024;

QFont sizedFont(double size, int weight = 400)
{
    QFont font;
    // Rounds to whole pixels, 12.5 to 13, and stays at 1 or more because QFont rejects a pixel
    // size of 0.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* out = new QLabel(text, parent);
    out->setFont(font);
    QPalette palette = out->palette();
    palette.setColor(QPalette::WindowText, color);
    out->setPalette(palette);
    out->setAlignment(Qt::AlignCenter);
    out->setWordWrap(true);
    return out;
}

// Gives a null image when the bytes cannot be decoded, which the caller takes as a failed load.
// The reader opens the buffer itself.
QImage decode(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the file, so a photo taken sideways is shown upright; the
    // local read does the same.
    reader.setAutoTransform(true);
    return reader.read();
}

class PanelFrame final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(path, ThemeHelper::surface.toQColor());
    }
    void resizeEvent(QResizeEvent*) override
    {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        // The fill rounds only the panel's own background. The mask also clips its children, so a
        // picture reaching the edges does not show square corners; it must be rebuilt at each
        // size.
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
};

} // namespace

// --- Zoom surface -----------------------------------------------------------------

ChatAttachmentImageZoomSurface::ChatAttachmentImageZoomSurface(const QImage& image, QWidget* parent)
    : QWidget(parent), m_image(image)
{
    // Move events then arrive only while a button is held.
    setMouseTracking(false);
    setCursor(Qt::OpenHandCursor);
}

void ChatAttachmentImageZoomSurface::setZoom(double zoom)
{
    const double next = std::clamp(zoom, minZoom, maxZoom);
    // Compared after clamping, so turning the wheel further at either limit causes no repaint.
    if (next == m_zoom)
        return;
    m_zoom = next;
    update();
}

// Fits the picture to the surface, scales it by the zoom and centres it, shifted by the pan. An
// 800x400 image on a 400x300 surface fits as 400x200; at zoom 2 with no pan it is 800x400 with its
// corner at (-200, -50). A null image or an empty surface gives an empty rectangle.
QRectF ChatAttachmentImageZoomSurface::pictureRect() const
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return {};
    const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QSizeF shown = fitted * m_zoom;
    const QPointF centre = QRectF(rect()).center() + m_pan;
    return {centre - QPointF(shown.width() / 2, shown.height() / 2), shown};
}

void ChatAttachmentImageZoomSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(pictureRect(), m_image);
}

void ChatAttachmentImageZoomSurface::wheelEvent(QWheelEvent* event)
{
    // A usual wheel notch is 120 units, so one notch multiplies the zoom by 1.1 and two by 1.21.
    // The power also takes the part steps of fine wheels and touchpads, and turning back undoes
    // the same factor.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        setZoom(m_zoom * std::pow(1.1, steps));
    event->accept();
}

void ChatAttachmentImageZoomSurface::mousePressEvent(QMouseEvent* event)
{
    m_dragFrom = event->position();
    event->accept();
}

void ChatAttachmentImageZoomSurface::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Each move adds only the distance since the last one, so the start point has to advance with
    // it; otherwise earlier distances would be added again.
    m_pan += event->position() - m_dragFrom;
    m_dragFrom = event->position();
    update();
}

// --- Viewer -----------------------------------------------------------------------

ChatAttachmentImageViewerWidget::ChatAttachmentImageViewerWidget(const ChatAttachmentPreviewSource& source,
                                                                 std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), m_source(source)
{
    // Leaves the area outside the panel's rounded corners see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new PanelFrame(this);
    outer->addWidget(panel);

    m_body = new QWidget(panel);
    m_bodyStack = new QStackedLayout(m_body);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(m_body);

    auto* close = new QToolButton(panel);
    close->setObjectName(QStringLiteral("imageViewerClose"));
    close->setToolTip(QStringLiteral("Close"));
    close->setIcon(MaterialIcons::icon(QStringLiteral("close"), 18, ThemeHelper::text.toQColor()));
    close->setIconSize({18, 18});
    close->setAutoRaise(true);
    close->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 15px; padding: 6px; }")
                             .arg(ThemeHelper::black.at(0.55).css()));
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QToolButton::clicked, this, [onClose] {
        if (onClose)
            onClose();
    });

    auto* name = new QLabel(source.fileName, panel);
    name->setObjectName(QStringLiteral("imageViewerFileName"));
    name->setFont(sizedFont(CustomTextSize::size10()));
    name->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 6px 10px; }")
                            .arg(ThemeHelper::textMuted.css(), ThemeHelper::black.at(0.55).css()));

    // The two overlays sit on the panel's corners as it resizes.
    class Corners final : public QObject {
    public:
        Corners(QWidget* panel, QWidget* close, QWidget* name) : QObject(panel), m_close(close), m_name(name)
        {
            panel->installEventFilter(this);
        }
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
                auto* panel = static_cast<QWidget*>(watched);
                m_close->adjustSize();
                m_name->adjustSize();
                m_name->setMaximumWidth(std::max(0, panel->width() - 24));
                // On a panel 500 wide, a button 30 wide goes to x = 460, leaving 10 px at the
                // right.
                m_close->move(panel->width() - 10 - m_close->width(), 10);
                m_name->move(12, panel->height() - 12 - m_name->height());
                m_close->raise();
                m_name->raise();
            }
            // The event is only observed; returning true would keep the panel from its own resize
            // handling and the mask from following.
            return false;
        }

    private:
        QWidget* m_close;
        QWidget* m_name;
    };
    new Corners(panel, close, name);

    // A local preview wins, and if its file cannot be read the storage address is not tried. The
    // path is dereferenced here, so hasLocalPreview has to imply that it is set.
    if (source.hasLocalPreview()) {
        QImageReader reader(source.localPath->trimmed());
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (image.isNull())
            showFailure(QStringLiteral("Could not load image"));
        else
            showImage(image);
    } else if (source.storageUrl && !source.storageUrl->trimmed().isEmpty()) {
        auto* spinner = new OrvaneSpinner(24, m_body);
        spinner->setObjectName(QStringLiteral("imageViewerSpinner"));
        spinner->setStroke(2, 0);
        auto* holder = new QWidget(m_body);
        auto* centred = new QVBoxLayout(holder);
        centred->addWidget(spinner, 0, Qt::AlignCenter);
        // The first page added to a stacked layout becomes current, so the spinner shows without a
        // further call.
        m_bodyStack->addWidget(holder);
        m_state = BodyState::Loading;
        // Starts last because the coroutine may finish without suspending, as for an address that
        // is not HTTP, and then uses m_body and m_bodyStack right here in the constructor.
        GuardedScope::start(loadRemote(source.storageUrl->trimmed()));
    } else {
        showFailure(QStringLiteral("Image unavailable"));
    }
}

QCoro::Task<void> ChatAttachmentImageViewerWidget::loadRemote(QString address)
{
    // The dialog can be closed while the request runs. The pointer then turns null, and no member
    // may be touched after the wait until it is checked.
    QPointer<ChatAttachmentImageViewerWidget> self(this);
    QImage image;
    try {
        const QUrl url(address);
        if (isHttpAddress(url)) {
            auto sending = sendHttpRequest("GET", url, {}, {}, remoteTimeout, remoteMaxBytes);
            const HttpResponse response = co_await sending;
            // Another status, a rejected address, an exception or an undecodable body all leave
            // the image null and meet in the one failure branch below.
            if (response.statusCode >= 200 && response.statusCode < 300)
                image = decode(response.body);
        }
    } catch (const std::exception&) {
        // A load failure shows the failure view; nothing is reported.
    }
    if (!self)
        co_return;
    if (image.isNull())
        showFailure(QStringLiteral("Could not load image"));
    else
        showImage(image);
}

void ChatAttachmentImageViewerWidget::showImage(const QImage& image)
{
    m_surface = new ChatAttachmentImageZoomSurface(image, m_body);
    m_surface->setObjectName(QStringLiteral("imageViewerSurface"));
    m_bodyStack->addWidget(m_surface);
    // Adding a page does not switch to it when the spinner is already there.
    m_bodyStack->setCurrentWidget(m_surface);
    // A valid size here is what makes sizeHint follow the picture, so it is set before the
    // geometry update.
    m_imageSize = image.size();
    m_state = BodyState::Image;
    updateGeometry();
}

void ChatAttachmentImageViewerWidget::showFailure(const QString& title)
{
    auto* view = new QWidget(m_body);
    view->setObjectName(QStringLiteral("imageViewerFailure"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(inset, inset, inset, inset);
    column->addStretch(1);
    auto* icon = new QLabel(view);
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("broken_image"), 40, ThemeHelper::textMuted.toQColor())
                        .pixmap(40, 40));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    column->addSpacing(12);
    QLabel* heading = label(title, sizedFont(CustomTextSize::size14(), 600), ThemeHelper::text.toQColor(), view);
    heading->setObjectName(QStringLiteral("imageViewerFailureTitle"));
    column->addWidget(heading);
    column->addSpacing(6);
    column->addWidget(label(m_source.fileName, sizedFont(CustomTextSize::size12()), ThemeHelper::textMuted.toQColor(),
                            view));
    column->addStretch(1);
    m_bodyStack->addWidget(view);
    m_bodyStack->setCurrentWidget(view);
    // The state is read from the title, so this text must stay equal to the one the constructor
    // passes; otherwise a missing source would count as a failed load.
    m_state = title == QStringLiteral("Image unavailable") ? BodyState::Unavailable : BodyState::LoadFailed;
    updateGeometry();
}

QSize ChatAttachmentImageViewerWidget::sizeHint() const
{
    // The size is invalid until a picture is shown, so loading and failure use 420x300. Small
    // pictures are raised per side: 100x500 asks for 320x500.
    if (m_imageSize.isValid())
        return m_imageSize.expandedTo({320, 240});
    return {420, 300};
}

OrvaneModalRoute* ChatAttachmentImageViewerWidget::open(QWidget* context, const ChatAttachmentPreviewSource& source)
{
    AppDialogOptions options;
    options.barrierColor = ThemeHelper::barrier;
    const auto placement = [](const QSize& overlay, QWidget* content) {
        // Keeps to 90% of the overlay and at least the inset at both sides: a width of 1000 allows
        // 900, while 300 allows 252 rather than 270. The inset decides below 480.
        const int maxWidth = std::max(1, std::min(int(overlay.width() * 0.9), overlay.width() - 2 * inset));
        const int maxHeight = std::max(1, std::min(int(overlay.height() * 0.9), overlay.height() - 2 * inset));
        const QSize wanted = content->sizeHint();
        QSize size = wanted;
        // Only shrinks, keeping the proportions: a hint of 1800x900 in a 1000x800 overlay is
        // limited to 900x720, becomes 900x450 and is placed at (50, 175).
        if (size.width() > maxWidth || size.height() > maxHeight)
            size = wanted.scaled(maxWidth, maxHeight, Qt::KeepAspectRatio);
        size = size.boundedTo({maxWidth, maxHeight});
        return QRect(QPoint((overlay.width() - size.width()) / 2, (overlay.height() - size.height()) / 2), size);
    };
    return openAppDialog(
        context,
        [source](OrvaneModalRoute& route) -> QWidget* {
            // The callback is kept by the viewer's close button, so it checks that the route still
            // exists before popping it.
            QPointer<OrvaneModalRoute> guard(&route);
            return new ChatAttachmentImageViewerWidget(source, [guard] {
                if (guard)
                    guard->pop();
            });
        },
        options, placement);
}

// Opens the viewer and waits for the route's result, which is dropped because closing a picture
// has no answer to give.
QCoro::Task<void> ChatAttachmentImageViewerWidget::show(QWidget* context, ChatAttachmentPreviewSource source)
{
    QCoro::Task<QVariant> waiting = OrvaneModalRoute::popResult(open(context, source));
    co_await std::move(waiting);
}
