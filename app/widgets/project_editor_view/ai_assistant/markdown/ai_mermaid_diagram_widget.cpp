/*
 * Draws a Mermaid diagram by loading a page into an embedded web view, sending it the source and
 * taking back a height, an error or the SVG. In natural size mode the SVG moves on to
 * AiMermaidZoomSurface, which paints, pans and zooms it without the web view. Events and
 * coroutines only change the state fields and then call rebuild(), which derives the visible
 * widgets from them. Coroutines check a lifetime token after their waits, and a render generation
 * ends polls for an older source.
 */
#include "widgets/project_editor_view/ai_assistant/markdown/ai_mermaid_diagram_widget.h"

#include "widgets/common/dialog/orvane_modal_route.h"

#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/theme_helper/theme_helper.h"
#include "services/ai/display/mermaid_diagram_helper.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/ide/ide_panel_header_icon_button.h"
#include "widgets/common/text_input/orvane_selectable_text.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/web_view/embedded_web_view.h"
#include "widgets/loading/orvane_spinner.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_chat_prose_style.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_mermaid_diagram_opener.h"
#include "widgets/project_editor_view/ai_assistant/markdown/mermaid_webview_helper.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_message_text_size.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_text.h"

#include <QAbstractScrollArea>
#include <QBuffer>
#include <QDebug>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// How far the visible area may reach past each edge of the surface, in unscaled coordinates. At
// scale 1 the drawing can be dragged up to 400 pixels each way.
constexpr double panMargin = 400;
constexpr PaletteColor cardColor = OrvanePalette::surface.at(0.35);
constexpr PaletteColor warningColor = OrvanePalette::secondary;

// The lengths of the two transformed unit vectors, of which the larger counts. A pure scale by 2
// gives hypot(2, 0) = 2, and translation plays no part.
double largestScale(const QTransform& t)
{
    return std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
}

// A copy of `m` scaled by `factor` around `pivot`; `m` itself when the copy
// would leave the zoom range.
QTransform scaleAround(const QTransform& m, const QPointF& pivot, double factor)
{
    QTransform copy = m;
    // QTransform's own calls act before what is already in the matrix, so the pivot is in unscaled
    // coordinates. With pivot 100 and factor 2, x = 100 stays in place and x = 110 goes to 120
    // before `m` applies.
    copy.translate(pivot.x(), pivot.y());
    copy.scale(factor, factor);
    copy.translate(-pivot.x(), -pivot.y());
    const double scale = largestScale(copy);
    // The limits lie a little outside 0.25 and 4, so a step that ends on a limit is not refused
    // for a rounding error such as 4.0000001.
    if (scale < 0.249 || scale > 4.001)
        return m;
    return copy;
}

constexpr LabelLook mermaidDiagramLabelLook{.font = LabelLook::Font::themeOnApplication, .format = Qt::AutoText};

TextStyleSpec monoStyle(std::optional<PaletteColor> color)
{
    TextStyleSpec style;
    style.pixelSize = aiMessageTextSize(AiMessageTextSize::size11);
    style.lineHeight = 1.45;
    style.color = color;
    return style;
}

// A rounded box with a thin border.
class RoundedBox final : public QWidget {
public:
    RoundedBox(PaletteColor fill, QWidget* parent) : QWidget(parent), m_fill(fill) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ThemeHelper::hairline.toQColor(), 1));
        painter.setBrush(m_fill.toQColor());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

private:
    PaletteColor m_fill;
};

class PlainBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), cardColor.toQColor()); }
};

class HeaderLine final : public QWidget {
public:
    explicit HeaderLine(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), ThemeHelper::hairline.toQColor()); }
};

} // namespace

// --- Zoom surface -----------------------------------------------------------------

AiMermaidZoomSurface::AiMermaidZoomSurface(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::OpenHandCursor);
}

// The same markup returns early and keeps the rendered image. New markup only has its size read
// here; the drawing waits for the next paint.
void AiMermaidZoomSurface::setSvg(const QString& markup)
{
    if (markup.toUtf8() == m_markup)
        return;
    m_markup = markup.toUtf8();
    QBuffer buffer(&m_markup);
    QImageReader reader(&buffer, "svg");
    // Markup without a readable size leaves an empty natural size, for which paintEvent() draws
    // the background alone.
    m_natural = reader.size().isValid() ? QSizeF(reader.size()) : QSizeF();
    m_drawn = QImage();
    m_drawnScale = 0;
    update();
}

void AiMermaidZoomSurface::setTransform(const QTransform& transform)
{
    // The limits are applied before the comparison, so a drag against the edge that changes
    // nothing neither repaints nor emits.
    const QTransform next = bounded(transform);
    if (next == m_transform)
        return;
    m_transform = next;
    update();
    Q_EMIT transformChanged();
}

// Shifts a transform so that the visible area stays within the surface plus panMargin. Take a
// width of 600, so bounds of -400 to 1000, and a shift of 500 at scale 1: the view shows -500 to
// 100, dx is 100, and the shift becomes 400.
QTransform AiMermaidZoomSurface::bounded(const QTransform& transform) const
{
    // Without a size or an inverse there is no visible area to work out, so the transform passes
    // unchanged.
    if (width() <= 0 || height() <= 0 || !transform.isInvertible())
        return transform;
    const QRectF own(rect());
    const QRectF seen = transform.inverted().mapRect(own);
    const QRectF bound = own.adjusted(-panMargin, -panMargin, panMargin, panMargin);
    double dx = 0;
    double dy = 0;
    // An area wider than the bounds cannot be kept inside them and is centred. At scale 0.25 a 600
    // pixel surface shows 2400 units against bounds of 1400. Height is handled on its own in the
    // same way.
    if (seen.width() >= bound.width())
        dx = bound.center().x() - seen.center().x();
    else if (seen.left() < bound.left())
        dx = bound.left() - seen.left();
    else if (seen.right() > bound.right())
        dx = bound.right() - seen.right();
    if (seen.height() >= bound.height())
        dy = bound.center().y() - seen.center().y();
    else if (seen.top() < bound.top())
        dy = bound.top() - seen.top();
    else if (seen.bottom() > bound.bottom())
        dy = bound.bottom() - seen.bottom();
    if (dx == 0 && dy == 0)
        return transform;
    QTransform moved = transform;
    // translate() acts before the scale, in the unscaled coordinates that dx and dy are measured
    // in, so neither needs dividing by the zoom.
    moved.translate(-dx, -dy);
    return moved;
}

void AiMermaidZoomSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Opaque, so that nothing of the card shows through.
    painter.fillRect(rect(), ThemeHelper::surface.toQColor());
    painter.fillRect(rect(), cardColor.toQColor());
    if (m_natural.isEmpty())
        return;
    // The SVG is rendered at the pixel size it is shown at, so it stays sharp when zoomed: 400 by
    // 300 at zoom 2 on a screen with ratio 2 becomes 1600 by 1200. Panning leaves the scale alone
    // and reuses the image.
    const double scale = largestScale(m_transform) * devicePixelRatioF();
    if (m_drawn.isNull() || std::abs(scale - m_drawnScale) > 0.01) {
        QSize pixels = (m_natural * scale).toSize();
        // Each side is held between 1 and 8192 pixels, which bounds the memory of one image at
        // high zoom.
        pixels = pixels.boundedTo({8192, 8192}).expandedTo({1, 1});
        QBuffer buffer(&m_markup);
        QImageReader reader(&buffer, "svg");
        reader.setScaledSize(pixels);
        m_drawn = reader.read();
        m_drawnScale = scale;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(m_transform);
    // The image is drawn at its natural size, centred in the untransformed surface; the painter's
    // transform alone does the zooming and panning.
    const QPointF origin((width() - m_natural.width()) / 2.0, (height() - m_natural.height()) / 2.0);
    painter.drawImage(QRectF(origin, m_natural), m_drawn);
}

void AiMermaidZoomSurface::wheelEvent(QWheelEvent* event)
{
    // A wheel notch is 120 units and multiplies the scale by 1.1: two notches give 1.21, one notch
    // back about 0.91.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0 && m_transform.isInvertible()) {
        // scaleAround() wants an unscaled pivot, so the pointer is mapped back first. The point
        // under the pointer then stays there, unless the pan limit shifts it.
        const QPointF at = m_transform.inverted().map(event->position());
        setTransform(scaleAround(m_transform, at, std::pow(1.1, steps)));
    }
    // Accepted even at the zoom limit, so that the scroll area around the diagram does not scroll
    // instead.
    event->accept();
}

void AiMermaidZoomSurface::mousePressEvent(QMouseEvent* event)
{
    m_dragFrom = event->position();
    event->accept();
}

void AiMermaidZoomSurface::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPointF delta = event->position() - m_dragFrom;
    m_dragFrom = event->position();
    // The shift is applied after the existing transform, so the drawing follows the pointer pixel
    // for pixel at any zoom.
    setTransform(m_transform * QTransform::fromTranslate(delta.x(), delta.y()));
}

// --- Diagram view -----------------------------------------------------------------

AiMermaidDiagramWidget::AiMermaidDiagramWidget(AiMermaidDiagramInputs inputs, QWidget* parent)
    : AiMermaidDiagramWidget(std::move(inputs), nullptr, parent)
{
}

// `opener` may be null and is not owned. buildCard() must come before the connection, as it
// creates m_zoomSurface. initController() gets false because the rebuild() at the end covers its
// result.
AiMermaidDiagramWidget::AiMermaidDiagramWidget(AiMermaidDiagramInputs inputs, AiMermaidDiagramOpener* opener,
                                               QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_opener(opener)
{
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);

    m_fallback = new RoundedBox(aiProseCodeBackground, this);
    auto* fallbackLayout = new QVBoxLayout(m_fallback);
    fallbackLayout->setContentsMargins(12, 12, 12, 12);
    m_fallbackText = new OrvaneSelectableText(QString(), monoStyle(ThemeHelper::textMuted), m_fallback);
    fallbackLayout->addWidget(m_fallbackText);
    m_root->addWidget(m_fallback);

    buildCard();
    connect(m_zoomSurface, &AiMermaidZoomSurface::transformChanged, this, [this] { onTransformChanged(); });
    watchDialogsOfWindow();
    if (isRenderable())
        initController(false);
    rebuild();
}

AiMermaidDiagramWidget::~AiMermaidDiagramWidget()
{
    // The tokens end before the controller goes, so a coroutine that resumes after this leaves at
    // its next check and does not touch the widget.
    m_lifetime.end();
    m_controller.reset();
}

// Creates every widget of the card once: a header row above a stack with an error page, a spinner
// page and a web page. Later changes of state only show, hide and fill these in rebuild().
void AiMermaidDiagramWidget::buildCard()
{
    m_card = new RoundedBox(cardColor, this);
    m_card->setObjectName(QStringLiteral("mermaidCard"));
    m_card->installEventFilter(this);
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto* header = new QWidget(m_card);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(6);
    m_headerIcon = new QLabel(header);
    m_headerIcon->setFixedSize(14, 14);
    row->addWidget(m_headerIcon);
    m_headerTitle = kitLabel(QString(), aiMessageTextSize(AiMessageTextSize::size11), 600,
                             ThemeHelper::textSecondary.toQColor(), header, mermaidDiagramLabelLook);
    row->addWidget(m_headerTitle, 1);
    m_zoomControls = new QWidget(header);
    auto* zoomRow = new QHBoxLayout(m_zoomControls);
    zoomRow->setContentsMargins(0, 0, 0, 0);
    zoomRow->setSpacing(4);
    m_zoomOut = new IdePanelHeaderIconButton(QStringLiteral("Zoom out"), QStringLiteral("remove"), {}, m_zoomControls);
    m_zoomChip = kitLabel(QString(), aiMessageTextSize(AiMessageTextSize::size10), 700, ThemeHelper::text.toQColor(),
                          m_zoomControls, mermaidDiagramLabelLook);
    m_zoomChip->setObjectName(QStringLiteral("mermaidZoomChip"));
    m_zoomChip->setAlignment(Qt::AlignCenter);
    m_zoomChip->setMinimumSize(44, 28);
    m_zoomChip->setToolTip(QStringLiteral("Reset zoom to 100%"));
    m_zoomChip->setCursor(Qt::PointingHandCursor);
    // The chip is a plain label; its click reaches resetZoom() through eventFilter().
    m_zoomChip->installEventFilter(this);
    m_zoomIn = new IdePanelHeaderIconButton(QStringLiteral("Zoom in"), QStringLiteral("add"), {}, m_zoomControls);
    zoomRow->addWidget(m_zoomOut);
    zoomRow->addWidget(m_zoomChip);
    zoomRow->addWidget(m_zoomIn);
    row->addWidget(m_zoomControls);
    m_openIcon = new QLabel(header);
    m_openIcon->setPixmap(
        MaterialIcons::icon(QStringLiteral("open_in_new"), 13, ThemeHelper::primary.at(0.9).toQColor()).pixmap(13, 13));
    row->addWidget(m_openIcon);
    column->addWidget(header);
    column->addWidget(new HeaderLine(m_card));

    m_body = new QWidget(m_card);
    m_bodyStack = new QStackedLayout(m_body);

    m_errorView = new QWidget();
    auto* errorColumn = new QVBoxLayout(m_errorView);
    errorColumn->setContentsMargins(12, 12, 12, 12);
    errorColumn->setSpacing(8);
    m_errorText = kitLabel(QString(), aiMessageTextSize(AiMessageTextSize::size11), 400, warningColor.toQColor(),
                           m_errorView, mermaidDiagramLabelLook);
    m_errorText->setObjectName(QStringLiteral("mermaidErrorText"));
    m_errorText->setWordWrap(true);
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorColumn->addWidget(m_errorText);
    m_errorSource = new OrvaneSelectableText(QString(), monoStyle(ThemeHelper::textMuted), m_errorView);
    m_errorSource->setFont(aiWorkLogMonoFont(aiMessageTextSize(AiMessageTextSize::size11)));
    errorColumn->addWidget(m_errorSource);
    errorColumn->addStretch(1);
    m_errorScroll = new QScrollArea(m_body);
    m_errorScroll->setFrameShape(QFrame::NoFrame);
    m_errorScroll->setWidgetResizable(true);
    m_errorScroll->setWidget(m_errorView);
    m_errorScroll->viewport()->setAutoFillBackground(false);
    // setWidget() turns the background fill of its widget on, so this must follow it, or the page
    // would paint over the card's colour.
    m_errorView->setAutoFillBackground(false);
    m_bodyStack->addWidget(m_errorScroll);

    m_spinnerBox = new QWidget(m_body);
    auto* spinnerLayout = new QVBoxLayout(m_spinnerBox);
    auto* spinner = new OrvaneSpinner(28, m_spinnerBox);
    spinner->setStroke(2, 0);
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_bodyStack->addWidget(m_spinnerBox);

    m_webSurface = new QWidget(m_body);
    auto* grid = new QGridLayout(m_webSurface);
    grid->setContentsMargins(0, 0, 0, 0);
    m_webHolder = new QWidget(m_webSurface);
    auto* holderLayout = new QVBoxLayout(m_webHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    m_placeholder = new PlainBox(m_webSurface);
    m_zoomSurface = new AiMermaidZoomSurface(m_webSurface);
    // The three layers share one grid cell and overlap; rebuild() shows one of them at a time.
    grid->addWidget(m_webHolder, 0, 0);
    grid->addWidget(m_placeholder, 0, 0);
    grid->addWidget(m_zoomSurface, 0, 0);
    m_bodyStack->addWidget(m_webSurface);

    column->addWidget(m_body, 1);
    m_root->addWidget(m_card);

    m_zoomOut->setOnPressed([this] { zoomOutStep(); });
    m_zoomIn->setOnPressed([this] { zoomInStep(); });
    if (m_inputs.openInEditorOnTap) {
        m_card->setCursor(Qt::PointingHandCursor);
        m_card->setAccessibleName(QStringLiteral("Open in Code"));
    }
}

bool AiMermaidDiagramWidget::isRenderable() const
{
    return MermaidDiagramHelper::isRenderableSource(m_inputs.source);
}

QString AiMermaidDiagramWidget::diagramSource() const
{
    return MermaidDiagramHelper::sanitizeSource(m_inputs.source);
}

bool AiMermaidDiagramWidget::showsTextFallback() const
{
    return !isRenderable();
}

// Also decides the layer: while this holds, rebuild() shows the zoom surface in place of the web
// view.
bool AiMermaidDiagramWidget::showsZoomControls() const
{
    return m_inputs.naturalSize && !m_hasError && m_extractedSvg && !m_extractedSvg->trimmed().isEmpty();
}

QString AiMermaidDiagramWidget::headerTitle() const
{
    return m_hasError ? QStringLiteral("Diagram render failed") : QStringLiteral("Flow diagram");
}

QString AiMermaidDiagramWidget::zoomPercentText() const
{
    return MermaidWebviewHelper::formatZoomPercent(m_zoom);
}

// --- The web view -------------------------------------------------------------------

void AiMermaidDiagramWidget::initController(bool scheduleRebuild)
{
    // A new controller has no page yet. Until pageFinished sets this flag again,
    // runJavaScriptSafe() sends nothing.
    m_shellReady = false;
    if (!MermaidWebviewHelper::isEmbeddedWebViewAvailable()) {
        applyWebViewUnavailable(scheduleRebuild);
        return;
    }
    // Held locally until its channels are added, so m_controller never holds a half prepared
    // controller; if a step throws, the local one is destroyed and the error page is set.
    std::unique_ptr<EmbeddedWebViewController> controller;
    try {
        controller = EmbeddedWebView::create(m_webHolder);
        controller->addJavaScriptChannel(MermaidWebviewHelper::heightChannel);
        controller->addJavaScriptChannel(MermaidWebviewHelper::errorChannel);
        controller->addJavaScriptChannel(MermaidWebviewHelper::svgChannel);
    } catch (const std::exception& error) {
        qDebug().noquote() << "AiMermaidDiagram WebViewController failed: " + ErrorText::of(error);
        applyWebViewUnavailable(scheduleRebuild);
        return;
    }
    EmbeddedWebViewController* raw = controller.get();
    connect(raw, &EmbeddedWebViewController::channelMessage, this,
            [this](const QString& channel, const QString& message) { onChannelMessage(channel, message); });
    connect(raw, &EmbeddedWebViewController::pageFinished, this, [this, raw](bool ok) {
        // `raw` serves only for comparison here, so a signal from a controller that has since been
        // replaced has no effect.
        if (m_controller.get() != raw)
            return;
        if (!ok) {
            qDebug().noquote() << "AiMermaidDiagram shell load failed: the page did not load";
            m_hasError = true;
            m_errorMessage = engineFailedText;
            rebuild();
            return;
        }
        m_shellReady = true;
        onShellReady();
    });
    dropController();
    m_controller = std::move(controller);
    if (QWidget* view = m_controller->view()) {
        m_webHolder->layout()->addWidget(view);
        watchForTaps(view);
    }
    // Started once m_controller is set, because loadShell() compares its argument with it after
    // the wait and would otherwise give up.
    GuardedScope::start(loadShell(raw));
    if (scheduleRebuild)
        rebuild();
}

void AiMermaidDiagramWidget::dropController()
{
    if (!m_controller)
        return;
    // Disconnected first, so that nothing the controller emits while it is destroyed reaches this
    // widget.
    disconnect(m_controller.get(), nullptr, this, nullptr);
    m_controller.reset();
}

// Ends any current controller and leaves an error state. A caller that passes false must call
// rebuild() itself, as the constructor does.
void AiMermaidDiagramWidget::applyWebViewUnavailable(bool scheduleRebuild)
{
    dropController();
    m_shellReady = false;
    m_hasError = true;
    m_errorMessage = unavailableText;
    if (scheduleRebuild)
        rebuild();
}

// Waits for the page's HTML and loads it into `controller`. Success is not reported from here: the
// pageFinished signal sets m_shellReady and starts the first render.
QCoro::Task<void> AiMermaidDiagramWidget::loadShell(EmbeddedWebViewController* controller)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    QString failure;
    try {
        auto building = MermaidWebviewHelper::inlinedShellHtml();
        const QString html = co_await building;
        // During the wait the widget may have been destroyed or the controller replaced. `alive`
        // is tested first, since m_controller may only be read while the widget exists.
        if (!alive || m_controller.get() != controller)
            co_return;
        controller->loadHtmlString(html);
        co_return;
    } catch (const std::exception& error) {
        failure = ErrorText::of(error);
    }
    qDebug().noquote() << "AiMermaidDiagram shell load failed: " + failure;
    if (!alive)
        co_return;
    m_hasError = true;
    m_errorMessage = engineFailedText;
    rebuild();
}

void AiMermaidDiagramWidget::onShellReady()
{
    GuardedScope::start(renderSource());
}

// Without a controller or a loaded page the script is dropped, not queued; onShellReady() later
// renders from the current inputs. A failed script is logged and not passed on, so renderSource()
// carries on after it.
QCoro::Task<void> AiMermaidDiagramWidget::runJavaScriptSafe(QString script)
{
    if (!m_controller || !m_shellReady)
        co_return;
    QString failure;
    try {
        auto running = m_controller->evaluate(std::move(script));
        co_await running;
        co_return;
    } catch (const std::exception& error) {
        failure = ErrorText::of(error);
    }
    qDebug().noquote() << "AiMermaidDiagram JS failed: " + failure;
}

// Sends the page the size mode, then the source, and in natural size mode goes on to fetch the
// SVG. It reads m_inputs when it runs, so the inputs must be stored before it is started.
QCoro::Task<void> AiMermaidDiagramWidget::renderSource()
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    // A new generation makes a poll for an earlier source stop at its next check.
    const quint64 generation = m_render.next();
    if (m_inputs.naturalSize) {
        // The old SVG and error go before the first wait, so the former diagram is not shown as
        // the new one.
        m_extractedSvg.reset();
        m_hasError = false;
        m_errorMessage.reset();
        rebuild();
    }
    auto natural = runJavaScriptSafe(MermaidWebviewHelper::setNaturalSizeJavaScript(m_inputs.naturalSize));
    co_await natural;
    if (!alive)
        co_return;
    auto rendering = runJavaScriptSafe(MermaidWebviewHelper::renderJavaScript(diagramSource()));
    co_await rendering;
    // Outside natural size mode the page's height message is what sizes the widget, so there is
    // nothing to poll for.
    if (!alive || !m_inputs.naturalSize)
        co_return;
    auto polling = pollExtractedSvg(generation);
    co_await polling;
}

// Asks the page for its SVG until it gets one, the generation goes stale or svgPollAttempts run
// out. In the last case the state stays as it is and no error is set.
QCoro::Task<void> AiMermaidDiagramWidget::pollExtractedSvg(quint64 generation)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    for (int attempt = 0; attempt < svgPollAttempts; ++attempt) {
        if (!alive || !m_render.isCurrent(generation))
            co_return;
        // The first wait is 80 ms and the later ones 100, so a third attempt starts after at least
        // 280 ms.
        auto waiting = AppClock::instance().delay(std::chrono::milliseconds(attempt == 0 ? 80 : 100));
        co_await waiting;
        if (!alive || !m_render.isCurrent(generation))
            co_return;
        // A missing controller, like a failed script below, costs one attempt and does not end the
        // poll.
        if (!m_controller)
            continue;
        QVariant result;
        QString failure;
        try {
            auto reading = m_controller->evaluate(MermaidWebviewHelper::readSvgJavaScript);
            result = co_await reading;
        } catch (const std::exception& error) {
            failure = ErrorText::of(error);
        }
        if (!failure.isEmpty()) {
            qDebug().noquote() << "AiMermaidDiagram SVG poll failed: " + failure;
            continue;
        }
        // Checked again after the second wait: a result for an older source must not overwrite
        // m_extractedSvg.
        if (!alive || !m_render.isCurrent(generation))
            co_return;
        if (const std::optional<QString> svg = MermaidWebviewHelper::parseExtractedSvg(result)) {
            m_extractedSvg = *svg;
            m_hasError = false;
            m_errorMessage.reset();
            rebuild();
            co_return;
        }
    }
}

// Takes what the page reports: a height, an error text or the SVG. The SVG may come this way or
// through the poll; both set the same fields.
void AiMermaidDiagramWidget::onChannelMessage(const QString& channel, const QString& message)
{
    if (channel == MermaidWebviewHelper::heightChannel) {
        bool ok = false;
        const double reported = message.trimmed().toDouble(&ok);
        // Text that is no number is ignored, and so are infinity and NaN.
        if (!ok || !std::isfinite(reported))
            return;
        // The inner max() keeps the upper limit from falling below the lower one, which
        // std::clamp() requires; a maxHeight under minHeight thus gives minHeight.
        const double height = std::clamp(reported, minHeight, std::max(minHeight, m_inputs.maxHeight));
        // Heights only grow, and by more than one pixel: at 300 a report of 300.8 is ignored and
        // 305 is taken. Only a new source sets the height back.
        if (height > m_height + 1)
            applyMeasuredHeight(height);
    } else if (channel == MermaidWebviewHelper::errorChannel) {
        m_hasError = true;
        m_errorMessage = message;
        rebuild();
    } else if (channel == MermaidWebviewHelper::svgChannel) {
        if (!m_inputs.naturalSize)
            return;
        const QString svg = message.trimmed();
        if (svg.isEmpty() || !svg.contains(QLatin1String("<svg")))
            return;
        m_extractedSvg = svg;
        m_hasError = false;
        m_errorMessage.reset();
        rebuild();
    }
}

// --- Height and the scroll viewport ------------------------------------------------

void AiMermaidDiagramWidget::applyMeasuredHeight(double height)
{
    // In these two modes a reported height is not applied; the parent or the natural size branch
    // of rebuild() sets the body's height.
    if (m_inputs.fillParent || m_inputs.naturalSize || height - m_height <= 1)
        return;
    bool anchoredAbove = false;
    QWidget* viewport = m_scrollArea ? m_scrollArea->viewport() : nullptr;
    // True when the widget's top lies above the visible part. Growth would then push down the text
    // being read, so the scroll bar has to make up for it.
    if (viewport && viewport->height() > 0 && this->height() > 0 && viewport->isAncestorOf(this))
        anchoredAbove = mapTo(viewport, QPoint(0, 0)).y() < 0;
    const double oldHeight = m_height;
    m_height = height;
    rebuild();
    // Posted, so that the layout can take in the new height first and the bar's maximum allows for
    // it. Growing from 200 to 350 moves the bar on by 150, up to that maximum.
    GuardedScope::post(this, [this, anchoredAbove, oldHeight] {
        syncWebviewViewportVisibility();
        if (!anchoredAbove || !m_scrollArea)
            return;
        const double growth = m_height - oldHeight;
        if (growth <= 0)
            return;
        QScrollBar* bar = m_scrollArea->verticalScrollBar();
        const double target = std::clamp(bar->value() + growth, 0.0, double(bar->maximum()));
        if (std::abs(target - bar->value()) >= 0.5)
            bar->setValue(int(std::lround(target)));
    });
}

bool AiMermaidDiagramWidget::isFullyInsideNearestScrollViewport() const
{
    QWidget* viewport = m_scrollArea ? m_scrollArea->viewport() : nullptr;
    // Without a scroll area around it, or before there is a size, the diagram counts as visible.
    if (!viewport || !viewport->isAncestorOf(this) || viewport->height() <= 0 || height() <= 0)
        return true;
    const double top = mapTo(viewport, QPoint(0, 0)).y();
    const double bottom = top + height();
    const double viewportHeight = viewport->height();
    // A diagram taller than the viewport can never fit, so a partial overlap is enough. In a
    // viewport of 400, a height of 600 at -300 counts as visible, while a height of 300 at 150
    // ends at 450 and does not.
    if (height() > viewportHeight + 1)
        return bottom > 1 && top < viewportHeight - 1;
    return top >= -1 && bottom <= viewportHeight + 1;
}

void AiMermaidDiagramWidget::syncWebviewViewportVisibility()
{
    const bool visible = isFullyInsideNearestScrollViewport();
    if (visible == m_webviewVisible)
        return;
    m_webviewVisible = visible;
    rebuild();
}

// A dialog opened above the route that holds the diagram (or above the
// window itself when none does) covers it.
void AiMermaidDiagramWidget::watchDialogsOfWindow()
{
    OrvaneModalRouteEvents* events = OrvaneModalRouteEvents::of(window());
    // Also called on show and on a change of parent, so the same window must not be connected
    // twice; after a move to another window the old connections go.
    if (events == m_dialogEvents)
        return;
    if (m_dialogEvents)
        disconnect(m_dialogEvents, nullptr, this, nullptr);
    m_dialogEvents = events;
    connect(events, &OrvaneModalRouteEvents::pushed, this, [this] { syncDialogCover(); });
    connect(events, &OrvaneModalRouteEvents::removed, this, [this] { syncDialogCover(); });
}

void AiMermaidDiagramWidget::syncDialogCover()
{
    const QList<OrvaneModalRoute*> open = OrvaneModalRoute::openRoutes(window());
    // indexOf() gives -1 for a diagram outside any route, so a single open dialog covers it: 0 <
    // 1. With two open routes, one at index 0 is covered (1 < 2) and one at index 1 is not (2 <
    // 2).
    const qsizetype own = open.indexOf(OrvaneModalRoute::of(this));
    const bool covered = own + 1 < open.size();
    if (covered == m_coveredByDialog)
        return;
    m_coveredByDialog = covered;
    rebuild();
}

void AiMermaidDiagramWidget::onAncestorScroll()
{
    const bool visible = isFullyInsideNearestScrollViewport();
    // A scroll that leaves the visibility as it is costs no rebuild, unless the hover state has to
    // be cleared.
    if (visible == m_webviewVisible && !m_hovered)
        return;
    m_hovered = false;
    m_webviewVisible = visible;
    rebuild();
}

// Follows the vertical bar of the nearest scroll area above the widget, and leaves the former one
// when the widget moves.
void AiMermaidDiagramWidget::attachScrollAncestor()
{
    QAbstractScrollArea* nearest = nullptr;
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if ((nearest = qobject_cast<QAbstractScrollArea*>(up)))
            break;
    if (nearest == m_scrollArea)
        return;
    if (m_scrollArea)
        disconnect(m_scrollArea->verticalScrollBar(), nullptr, this, nullptr);
    m_scrollArea = nearest;
    if (m_scrollArea)
        connect(m_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { onAncestorScroll(); });
    // Posted because positions may not be settled yet while the widget is being shown or given a
    // new parent.
    GuardedScope::post(this, [this] { syncWebviewViewportVisibility(); });
}

bool AiMermaidDiagramWidget::event(QEvent* event)
{
    // The constructor may run before the widget has its place, so the scroll area and the window
    // are looked up again here. Show is included because a move of an ancestor does not change
    // this widget's own parent.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        attachScrollAncestor();
        watchDialogsOfWindow();
        syncDialogCover();
    }
    return QWidget::event(event);
}

// --- Hover and taps -----------------------------------------------------------------

void AiMermaidDiagramWidget::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (!m_inputs.openInEditorOnTap)
        return;
    // Visibility is brought up to date first, as hovering counts only while the diagram is
    // visible.
    syncWebviewViewportVisibility();
    if (m_webviewVisible && !m_hovered) {
        m_hovered = true;
        rebuild();
    }
}

void AiMermaidDiagramWidget::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (m_hovered) {
        m_hovered = false;
        rebuild();
    }
}

void AiMermaidDiagramWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the widget, after dragging off it, is no tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
    QWidget::mouseReleaseEvent(event);
}

// Widgets of the web view may consume the mouse, so their releases need not reach this widget on
// their own. The filter therefore goes on each widget below `object`.
void AiMermaidDiagramWidget::watchForTaps(QObject* object)
{
    object->installEventFilter(this);
    for (QObject* child : object->children())
        if (child->isWidgetType())
            watchForTaps(child);
}

bool AiMermaidDiagramWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ChildAdded) {
        // Widgets that the web view adds later get the filter too. Those added to the card do not,
        // since only the card's own events are wanted there.
        if (auto* added = static_cast<QChildEvent*>(event)->child(); added && added->isWidgetType() && watched != m_card)
            watchForTaps(added);
    } else if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            if (watched == m_zoomChip) {
                resetZoom();
                // Consumed, so that a reset of the zoom does not also open the diagram.
                return true;
            }
            // The event is not consumed after this, so the page still receives the click.
            tap();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AiMermaidDiagramWidget::tap()
{
    if (!m_inputs.openInEditorOnTap)
        return;
    const qint64 now = AppClock::instance().monotonicMs();
    // One click can arrive twice, through the filter on the card and then through
    // mouseReleaseEvent(), as an unaccepted release passes on to the parent. The interval makes
    // that a single opening, and the monotonic clock keeps it independent of changes to the system
    // time.
    if (m_lastOpenAt && now - *m_lastOpenAt < tapDebounceMs)
        return;
    m_lastOpenAt = now;
    if (m_opener)
        m_opener->openDiagram(diagramSource());
}

// --- Zoom ------------------------------------------------------------------------------

void AiMermaidDiagramWidget::setZoom(double zoom, bool resetPan)
{
    // Only the natural size mode has a zoom.
    if (!m_inputs.naturalSize)
        return;
    const double z = MermaidWebviewHelper::clampZoom(zoom);
    QTransform next;
    if (resetPan) {
        next = QTransform::fromScale(z, z);
    } else {
        const QTransform current = m_zoomSurface->transform();
        // The floor keeps the division below from dividing by zero. Going from scale 1.5 to 1.75
        // gives a factor of about 1.17.
        const double scale = std::max(largestScale(current), 0.001);
        // The pivot is in unscaled coordinates, where the diagram is drawn centred. The buttons
        // thus zoom around the diagram's own middle, even after it was dragged aside.
        const QPointF pivot = m_zoomSurface->width() > 0 && m_zoomSurface->height() > 0
                                  ? QRectF(m_zoomSurface->rect()).center()
                                  : QPointF();
        next = scaleAround(current, pivot, z / scale);
    }
    // Set before the transform, so that onTransformChanged() finds the matching zoom and leaves
    // the rebuild to the end of this method.
    m_zoom = z;
    m_zoomSurface->setTransform(next);
    rebuild();
}

void AiMermaidDiagramWidget::onTransformChanged()
{
    const double z = MermaidWebviewHelper::clampZoom(largestScale(m_zoomSurface->transform()));
    // This is how wheel zooming reaches the percentage and the buttons. A drag keeps the scale, so
    // it causes no rebuild.
    if (std::abs(z - m_zoom) >= 0.01) {
        m_zoom = z;
        rebuild();
    }
}

void AiMermaidDiagramWidget::resetTransform()
{
    m_zoom = 1.0;
    // The signal is held back, as setInputs() calls this halfway through its changes and rebuilds
    // when it is done.
    const QSignalBlocker quiet(m_zoomSurface);
    m_zoomSurface->setTransform(QTransform());
}

void AiMermaidDiagramWidget::zoomInStep()
{
    setZoom(MermaidWebviewHelper::zoomIn(m_zoom));
}

void AiMermaidDiagramWidget::zoomOutStep()
{
    setZoom(MermaidWebviewHelper::zoomOut(m_zoom));
}

void AiMermaidDiagramWidget::resetZoom()
{
    setZoom(1.0, true);
}

// --- New descriptions -------------------------------------------------------------------

void AiMermaidDiagramWidget::setInputs(const QString& source, double maxHeight)
{
    // The other fields keep their values, so this form can change only the source and the height
    // limit.
    AiMermaidDiagramInputs next = m_inputs;
    next.source = source;
    next.maxHeight = maxHeight;
    setInputs(std::move(next));
}

void AiMermaidDiagramWidget::setInputs(AiMermaidDiagramInputs inputs)
{
    if (inputs == m_inputs)
        return;
    // The new inputs must be in place before the steps below, since isRenderable() and
    // renderSource() read m_inputs.
    const AiMermaidDiagramInputs old = std::exchange(m_inputs, std::move(inputs));
    if (old.openInEditorOnTap != m_inputs.openInEditorOnTap) {
        m_card->setCursor(m_inputs.openInEditorOnTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
        m_card->setAccessibleName(m_inputs.openInEditorOnTap ? QStringLiteral("Open in Code") : QString());
    }
    if (old.source == m_inputs.source) {
        // With the same source only a change of the size mode needs a new render. If the page is
        // still loading, onShellReady() will pick the mode up.
        if (old.naturalSize != m_inputs.naturalSize && m_shellReady) {
            m_extractedSvg.reset();
            resetTransform();
            GuardedScope::start(renderSource());
        }
        rebuild();
        return;
    }
    m_hasError = false;
    m_errorMessage.reset();
    // Measured heights only grow, so without this a short diagram would keep the height of a
    // taller one before it.
    m_height = minHeight;
    m_extractedSvg.reset();
    resetTransform();
    if (!isRenderable()) {
        dropController();
        m_shellReady = false;
    } else if (m_controller && m_shellReady) {
        // The loaded page is reused and only gets the new source, which saves loading the shell
        // again.
        GuardedScope::start(renderSource());
    } else {
        // Also reached when a controller exists but its page has not finished loading; that
        // controller is then replaced.
        initController();
    }
    rebuild();
}

// --- Build --------------------------------------------------------------------------------

void AiMermaidDiagramWidget::rebuild()
{
    // Brings all widgets in line with the state fields. It creates no widgets and starts no
    // render, so it may be called after any change and as often as needed.
    const bool renderable = isRenderable();
    m_fallback->setVisible(!renderable);
    m_card->setVisible(renderable);
    if (!renderable) {
        m_fallbackText->setText(m_inputs.source.trimmed());
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        return;
    }
    const bool fill = m_inputs.fillParent;
    setSizePolicy(QSizePolicy::Preferred, fill ? QSizePolicy::Expanding : QSizePolicy::Preferred);

    m_headerIcon->setPixmap(
        MaterialIcons::icon(m_hasError ? QStringLiteral("broken_image") : QStringLiteral("account_tree"), 14,
                            m_hasError ? warningColor.toQColor() : ThemeHelper::textMuted.toQColor())
            .pixmap(14, 14));
    m_headerTitle->setText(headerTitle());
    const bool zoomControls = showsZoomControls();
    m_zoomControls->setVisible(zoomControls);
    // The icon gives way to the zoom controls and otherwise shows only while a diagram that can be
    // opened is hovered.
    m_openIcon->setVisible(!zoomControls && m_inputs.openInEditorOnTap && m_hovered);
    m_zoomChip->setText(zoomPercentText());
    // At the ends of the range the button gets an empty handler. The small margins absorb
    // rounding: 0.2505 already counts as the lower end.
    m_zoomOut->setOnPressed(m_zoom > 0.251 ? std::function<void()>([this] { zoomOutStep(); }) : std::function<void()>());
    m_zoomIn->setOnPressed(m_zoom < 3.999 ? std::function<void()>([this] { zoomInStep(); }) : std::function<void()>());

    auto bodyHeight = [&](std::optional<int> fixed) {
        if (fill || !fixed) {
            // An earlier setFixedHeight() set both the minimum and the maximum, so both must be
            // undone before the body can stretch.
            m_body->setMinimumHeight(0);
            m_body->setMaximumHeight(QWIDGETSIZE_MAX);
            m_body->setSizePolicy(QSizePolicy::Preferred, fill ? QSizePolicy::Expanding : QSizePolicy::Preferred);
        } else {
            m_body->setFixedHeight(*fixed);
        }
    };
    // An error comes before every other state, even if a controller or an SVG is present.
    if (m_hasError) {
        m_errorText->setVisible(m_errorMessage && !m_errorMessage->trimmed().isEmpty());
        m_errorText->setText(m_errorMessage.value_or(QString()));
        m_errorSource->setText(diagramSource());
        // Outside fill mode the body is as high as its whole content, so no vertical bar is
        // needed; in fill mode the parent sets the height and the text may have to scroll.
        m_errorScroll->setVerticalScrollBarPolicy(fill ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        m_bodyStack->setCurrentWidget(m_errorScroll);
        if (fill)
            bodyHeight(std::nullopt);
        else
            bodyHeight(m_errorView->sizeHint().height());
    } else if (!m_controller) {
        m_bodyStack->setCurrentWidget(m_spinnerBox);
        bodyHeight(120);
    } else if (m_inputs.naturalSize) {
        m_bodyStack->setCurrentWidget(m_webSurface);
        // Once there is an SVG, the zoom surface replaces the web view and stays even under a
        // dialog. Before that a dialog swaps the web view for the placeholder.
        const bool surface = zoomControls;
        m_webHolder->setVisible(!surface && !m_coveredByDialog);
        m_placeholder->setVisible(!surface && m_coveredByDialog);
        if (surface && m_extractedSvg)
            m_zoomSurface->setSvg(*m_extractedSvg);
        m_zoomSurface->setVisible(surface);
        if (surface)
            m_zoomSurface->raise();
        // A body of at least 240 pixels leaves room to pan: a height of 180 gives 240, one of 300
        // stays.
        bodyHeight(int(std::lround(std::max(m_height, 240.0))));
    } else {
        m_bodyStack->setCurrentWidget(m_webSurface);
        m_zoomSurface->setVisible(false);
        // The web view shows only while it is in view and not covered. The placeholder takes its
        // place at the same height, so the text around it does not jump.
        const bool shown = m_webviewVisible && !m_coveredByDialog;
        m_webHolder->setVisible(shown);
        m_placeholder->setVisible(!shown);
        bodyHeight(int(std::lround(m_height)));
    }
    // The height may have changed, and the parent's layout has to ask for the size again.
    updateGeometry();
}
