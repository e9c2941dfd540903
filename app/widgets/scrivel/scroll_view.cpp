/*
 * Draws the editor's overlay scrollbars and runs the viewport that scrolls its content. The
 * viewport creates a scroll position per axis, attaches it to that axis's controller, and after
 * laying out the child writes the visible size and the overflow into it. A scrollbar reads these
 * numbers back through the controller to size and place its thumb, and turns a drag into a jump of
 * the controller's first position. Fading has no stored opacity: it is computed from the time of
 * the last activity, with timers that just ask for repaints.
 */
#include "widgets/scrivel/scroll_view.h"

#include "widgets/scrivel/code_area.h"
#include "services/scrivel/frame_scheduler.h"
#include "infra/clock/app_clock.h"

#include <QDebug>
#include <QPainter>
#include <QPainterPath>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>

CustomScrollbar::CustomScrollbar(ScrivelScrollController* controller, Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_orientation(orientation)
    , m_fadeTimer(AppClock::instance().createTimer())
{
    // The horizontal bar's strip shows the open hand; a pressed thumb the
    // closed one.
    if (orientation == Qt::Horizontal)
        setCursor(Qt::OpenHandCursor);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(controller, &ScrivelScrollController::scrolled, this, &CustomScrollbar::onScrolled);
    placeOnParent();
}

CustomScrollbar::~CustomScrollbar() = default;

// The viewport's resizeEvent calls this with unchanged values to make the bar follow the new size,
// so an early return for an equal padding would leave the bar at its old place.
void CustomScrollbar::setLeadingPadding(double padding)
{
    m_leadingPadding = padding;
    placeOnParent();
    update();
}

void CustomScrollbar::setThumbColor(QColor color)
{
    m_thumbColor = color;
    update();
}

void CustomScrollbar::setPointerOverEditor(bool over)
{
    if (m_pointerOver == over)
        return;
    m_pointerOver = over;
    // Leaving counts as fresh activity, so the thumb goes through the quiet time and then fades.
    // Without this, opacity() would use an old time stamp and the thumb could vanish at once.
    if (!over)
        onScrolled();
    update();
}

void CustomScrollbar::setLineNumber(int line)
{
    if (line == m_lineNumber)
        return;
    m_lineNumber = line;
    onLineNumberChanged();
}

void CustomScrollbar::onLineNumberChanged()
{
    if (m_lineNumberRebuildScheduled)
        return;
    // The flag stays set until the post-frame callback runs, so further line changes before then
    // add no second callback. The QPointer covers a bar destroyed in the meantime.
    m_lineNumberRebuildScheduled = true;
    QPointer<CustomScrollbar> self(this);
    FrameScheduler::instance().addPostFrameCallback([self] {
        if (!self)
            return;
        self->m_lineNumberRebuildScheduled = false;
        ++self->m_lineNumberRebuilds;
        self->update();
    });
}

void CustomScrollbar::handleThumbPressStart(QPointF at)
{
    m_isThumbPressed = true;
    // The pointer and scroll position at the press are kept for the whole drag. Each move is
    // computed from them, so rounding does not add up and the thumb stays under the pointer.
    m_dragOrigin = m_orientation == Qt::Vertical ? at.y() : at.x();
    m_dragStartPixels = m_controller ? ScrivelScrollControllerX::scrivPixels(*m_controller) : 0;
    if (m_orientation == Qt::Horizontal)
        setCursor(Qt::ClosedHandCursor);
    onScrolled();
}

void CustomScrollbar::handleThumbPressEnd()
{
    m_isThumbPressed = false;
    if (m_orientation == Qt::Horizontal)
        setCursor(Qt::OpenHandCursor);
    update();
}

void CustomScrollbar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isInteractive() && thumbRect().contains(event->position())) {
        handleThumbPressStart(event->position());
        event->accept();
        return;
    }
    // An ignored press goes on to the parent widget, so a click beside the thumb still reaches the
    // editor.
    event->ignore();
}

void CustomScrollbar::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_isThumbPressed || !m_controller) {
        event->ignore();
        return;
    }
    auto* position = m_controller->firstPosition();
    const QRectF thumb = thumbRect();
    const double length = m_orientation == Qt::Vertical ? height() : width();
    const double thumbLength = m_orientation == Qt::Vertical ? thumb.height() : thumb.width();
    // This is the distance the thumb can move. In a bar 416 px long with a 100 px thumb it is 416
    // - 16 - 100 = 300, so a drag of 30 px over an extent of 1248 scrolls by 30 / 300 * 1248 =
    // 124.8. When the thumb fills the track the travel is 0, and the check below avoids dividing
    // by it.
    const double travel = length - 2 * mainAxisMargin - thumbLength;
    if (position && travel > 0) {
        const double moved = (m_orientation == Qt::Vertical ? event->position().y() : event->position().x()) - m_dragOrigin;
        position->jumpTo(m_dragStartPixels + moved / travel * position->maxScrollExtent());
    }
    event->accept();
}

void CustomScrollbar::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_isThumbPressed && event->button() == Qt::LeftButton) {
        handleThumbPressEnd();
        event->accept();
        return;
    }
    event->ignore();
}

bool CustomScrollbar::isInteractive() const
{
    return m_controller && ScrivelScrollControllerX::scrivHasSingleClient(*m_controller);
}

void CustomScrollbar::onScrolled()
{
    // The bar does not watch its parent for resizes, so scrolling also brings its geometry up to
    // date.
    placeOnParent();
    m_lastActivityMs = AppClock::instance().monotonicMs();
    // Wake once when the fade begins and once when it is over; the paint in
    // between reads the opacity from the clock.
    m_fadeTimer->start(std::chrono::milliseconds(timeToFadeMs), false, [this] {
        update();
        m_fadeTimer->start(std::chrono::milliseconds(fadeDurationMs), false, [this] { update(); });
    });
    update();
}

// Gives 1 while hovered and scrollable, and through the first 600 ms of quiet. After that it falls
// in a straight line: 750 ms of quiet gives 1 - 150 / 300 = 0.5, and 900 ms gives 0. A last
// activity of -1 means none yet, so a new bar starts out hidden.
double CustomScrollbar::opacity() const
{
    if (m_pointerOver && isInteractive())
        return 1;
    if (m_lastActivityMs < 0)
        return 0;
    const qint64 quiet = AppClock::instance().monotonicMs() - m_lastActivityMs;
    if (quiet <= timeToFadeMs)
        return 1;
    return std::clamp(1.0 - double(quiet - timeToFadeMs) / fadeDurationMs, 0.0, 1.0);
}

QRectF CustomScrollbar::thumbRect() const
{
    if (!m_controller)
        return {};
    const double extent = ScrivelScrollControllerX::scrivMaxScrollExtent(*m_controller);
    const double viewport = ScrivelScrollControllerX::scrivViewportDimension(*m_controller);
    if (extent <= 0 || viewport <= 0)
        return {};
    const bool vertical = m_orientation == Qt::Vertical;
    const double length = vertical ? height() : width();
    const double track = length - 2 * mainAxisMargin;
    if (track <= 0)
        return {};
    // The thumb takes the share of the track that the viewport takes of the content: track 400,
    // viewport 416 and extent 1248 give 400 * 416 / 1664 = 100. The minimum length applies next,
    // but the track length wins over it, so a 40 px track gets a 40 px thumb.
    const double thumb = std::min(track, std::max(minThumbLength, track * viewport / (viewport + extent)));
    const double fraction = ScrivelScrollControllerX::scrivPixels(*m_controller) / extent;
    // Clamping holds the thumb on the track even when the position lies outside its range. In the
    // same example, a position of 624 is half the extent and puts the thumb at 8 + 300 * 0.5 =
    // 158.
    const double start = mainAxisMargin + (track - thumb) * std::clamp(fraction, 0.0, 1.0);
    // The vertical bar is exactly as wide as its thumb. The horizontal one is a 24 px strip, so
    // its thumb is drawn 18 px down, along the bottom edge.
    return vertical ? QRectF(0, start, scrollbarThickness, thumb)
                    : QRectF(start, height() - scrollbarThickness, thumb, scrollbarThickness);
}

void CustomScrollbar::placeOnParent()
{
    auto* host = parentWidget();
    if (!host)
        return;
    const int thickness = int(scrollbarThickness);
    // The leading padding applies to the horizontal bar alone: a host 800 px wide with a padding
    // of 72 gives a strip from x = 72 that is 728 px wide.
    if (m_orientation == Qt::Vertical)
        setGeometry(host->width() - thickness, 0, thickness, host->height());
    else
        setGeometry(int(m_leadingPadding), host->height() - grabStripHeight, host->width() - int(m_leadingPadding),
            grabStripHeight);
}

void CustomScrollbar::paintEvent(QPaintEvent*)
{
    const double alpha = opacity();
    const QRectF thumb = thumbRect();
    if (alpha <= 0 || thumb.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(alpha);
    QPainterPath path;
    // The thumb keeps a radius of 8 whatever the decoration asks, so a 6 px
    // bar reads as a pill.
    path.addRoundedRect(thumb, 8, 8);
    painter.fillPath(path, m_thumbColor);
}

CustomViewport::CustomViewport(CodeFieldRenderer* child, ScrivelScrollController* vertical,
    ScrivelScrollController* horizontal, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_verticalController(vertical)
    , m_horizontalController(horizontal)
    , m_vertical(new ScrivelScrollPosition)
    , m_horizontal(new ScrivelScrollPosition)
{
    // As Qt children, the positions are deleted with the viewport, which is why the destructor
    // detaches them first.
    m_vertical->setParent(this);
    m_horizontal->setParent(this);
    vertical->attach(m_vertical);
    horizontal->attach(m_horizontal);
    // Qt no longer erases the background before a paint, so the child has to cover the exposed
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_hbar = new CustomScrollbar(horizontal, Qt::Horizontal, this);
    m_hbar->setLeadingPadding(CodeFieldRenderer::gutterColumnWidth);
    m_vbar = new CustomScrollbar(vertical, Qt::Vertical, this);
    setMouseTracking(true);
    connect(child, &CodeFieldRenderer::layoutRequested, this, [this] { update(); });
    connect(child, &CodeFieldRenderer::paintRequested, this, [this] { update(); });
    // The area is rounded outward to whole pixels and grown by one pixel above and below, so
    // antialiased edges are repainted too.
    connect(child, &CodeFieldRenderer::paintRectRequested, this,
        [this](QRectF area) { update(area.toAlignedRect().adjusted(0, -1, 0, 1)); });
}

// This body runs before Qt deletes the child objects, so controllers that live longer let go of
// the positions while those still exist. The guarded pointers allow the renderer or a controller
// to be destroyed before the viewport.
CustomViewport::~CustomViewport()
{
    if (m_child)
        m_child->disconnect(this);
    if (m_verticalController)
        m_verticalController->detach(m_vertical);
    if (m_horizontalController)
        m_horizontalController->detach(m_horizontal);
}

void CustomViewport::setLineWrap(bool wrap)
{
    if (wrap == m_lineWrap)
        return;
    m_lineWrap = wrap;
    if (m_child)
        m_child->setLineWrap(wrap);
    // Only a repaint is requested here; paintEvent lays the child out first if it reports that it
    // needs it.
    update();
}

void CustomViewport::layoutChildSequence()
{
    if (!m_child)
        return;
    m_child->setWindowSize(QSizeF(size()));
    LayoutConstraints constraints;
    // Without wrapping the width is unbounded, so long lines keep their full width and the excess
    // becomes the horizontal scroll range.
    constraints.maxWidth = m_lineWrap ? double(width()) : std::numeric_limits<double>::infinity();
    // The box fills at least the viewport: its own rule with this height.
    constraints.maxHeight = double(height());
    const QSizeF childSize = m_child->performLayout(constraints);
    // The range can be set only after layout, when the content size is known. Content 2000 px high
    // in a 600 px viewport can scroll 1400 px; shorter content gives 0.
    m_vertical->applyDimensions(height(), std::max(0.0, childSize.height() - height()));
    m_horizontal->applyDimensions(width(), std::max(0.0, childSize.width() - width()));
}

void CustomViewport::paintEvent(QPaintEvent* event)
{
    if (!m_child)
        return;
    // Layout waits until the paint, so several layout requests before one frame cost a single
    // pass. The empty size covers a child that has not been laid out yet.
    if (m_child->needsLayout() || m_child->size().isEmpty())
        layoutChildSequence();
    QPainter painter(this);
    painter.setClipRegion(event->region());
    // A fault in a paint costs one frame, never the program.
    try {
        m_child->paint(painter, QPointF(0, 0));
    } catch (const std::exception& error) {
        qWarning().noquote() << "CustomViewport: painting the editor failed:" << error.what();
    }
}

void CustomViewport::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Layout comes first so that the positions hold the new ranges when the bars are placed and
    // repainted.
    layoutChildSequence();
    m_vbar->setLeadingPadding(0);
    m_hbar->setLeadingPadding(CodeFieldRenderer::gutterColumnWidth);
}

void CustomViewport::wheelEvent(QWheelEvent* event)
{
    // Pixel deltas are used when the device sends them. Otherwise one notch of 120 becomes 1 * 3 *
    // 21 = 63 px.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 120 * 3 * 21 : event->pixelDelta();
    const bool horizontal = delta.x() != 0 && !m_lineWrap;
    if (horizontal)
        m_horizontal->jumpTo(m_horizontal->pixels() - delta.x());
    if (delta.y() != 0)
        m_vertical->jumpTo(m_vertical->pixels() - delta.y());
    event->accept();
}

void CustomViewport::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (onPointerInside) {
        onPointerInside(true);
        return;
    }
    m_vbar->setPointerOverEditor(true);
    m_hbar->setPointerOverEditor(true);
}

void CustomViewport::forwardPointer(QMouseEvent* event)
{
    if (!m_child)
        return;
    m_child->handleEvent(*event);
    // The cursor is read after the child has handled the event, since handling it may change the
    // cursor.
    setCursor(m_child->cursor());
    event->accept();
}

void CustomViewport::mousePressEvent(QMouseEvent* event) { forwardPointer(event); }
void CustomViewport::mouseDoubleClickEvent(QMouseEvent* event) { forwardPointer(event); }
void CustomViewport::mouseMoveEvent(QMouseEvent* event) { forwardPointer(event); }
void CustomViewport::mouseReleaseEvent(QMouseEvent* event) { forwardPointer(event); }

void CustomViewport::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // The child is told about the exit before the callback check, so it hears of it whether or not
    // an owner handles hovering.
    if (m_child)
        m_child->onExit();
    if (onPointerInside) {
        onPointerInside(false);
        return;
    }
    m_vbar->setPointerOverEditor(false);
    m_hbar->setPointerOverEditor(false);
}
