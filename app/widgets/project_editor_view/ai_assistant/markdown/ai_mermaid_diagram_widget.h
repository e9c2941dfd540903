#pragma once
// One Mermaid diagram, drawn by the diagram library in an embedded web view
// (widgets/common/web_view) on a card with a header. The page grows the view
// to the height it reports (only ever growing, between 120 and `maxHeight`);
// a source that is no diagram shows as text, a render error shows with the
// source. A tap opens the diagram in an editor tab through the opener the
// view was given (at most once per 500 ms; never without one).
// In natural-size mode (the editor tab's) the drawn SVG is read back and
// shown in a pan-and-zoom surface of its own, with zoom controls in the
// header.
//
// The native web view only shows where it fits in the nearest scroll
// viewport and while no dialog of its window lies over it; elsewhere a plain
// box of its size stands in (a native view would draw over the dialog). In
// natural-size mode the zoom surface, once it has the SVG, is the only
// drawing: the web view behind it is hidden.

#include "infra/async/generation.h"
#include "infra/async/lifetime_guard.h"

#include <QImage>
#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class AiMermaidDiagramOpener;
class EmbeddedWebViewController;
class IdePanelHeaderIconButton;
class OrvaneModalRouteEvents;
class OrvaneSelectableText;
class QAbstractScrollArea;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

struct AiMermaidDiagramInputs {
    QString source;
    double maxHeight = 520;
    bool openInEditorOnTap = true;
    bool naturalSize = false;
    bool fillParent = false;
    bool operator==(const AiMermaidDiagramInputs&) const = default;
};

// The drawn SVG in a pan-and-zoom surface: the transform scales between a
// quarter and four times and cannot pan the picture more than 400 px past
// any edge.
class AiMermaidZoomSurface : public QWidget {
    Q_OBJECT
public:
    explicit AiMermaidZoomSurface(QWidget* parent = nullptr);

    void setSvg(const QString& markup);
    const QTransform& transform() const { return m_transform; }
    void setTransform(const QTransform& transform);
    // The SVG's own size (empty before one is drawn).
    QSizeF naturalSize() const { return m_natural; }
    bool hasPicture() const { return !m_natural.isEmpty(); }

Q_SIGNALS:
    void transformChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QTransform bounded(const QTransform& transform) const;

    QByteArray m_markup;
    QSizeF m_natural;
    QImage m_drawn;
    double m_drawnScale = 0;
    QTransform m_transform;
    QPointF m_dragFrom;
};

class AiMermaidDiagramWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr double minHeight = 120;
    static constexpr int tapDebounceMs = 500;
    static constexpr int svgPollAttempts = 50;
    static inline const QString unavailableText =
        QStringLiteral("Diagram preview is not available on this platform.");
    static inline const QString engineFailedText = QStringLiteral("Failed to load diagram engine.");

    explicit AiMermaidDiagramWidget(AiMermaidDiagramInputs inputs, QWidget* parent = nullptr);
    // A view whose taps open the diagram through `opener` (none: taps open
    // nothing); `opener` outlives the view.
    AiMermaidDiagramWidget(AiMermaidDiagramInputs inputs, AiMermaidDiagramOpener* opener, QWidget* parent = nullptr);
    ~AiMermaidDiagramWidget() override;

    // A new description: another source starts over; the same source only
    // re-renders when the natural-size mode changed on a ready page.
    void setInputs(AiMermaidDiagramInputs inputs);
    // The callers' short form: the source and the largest height.
    void setInputs(const QString& source, double maxHeight);
    const AiMermaidDiagramInputs& inputs() const { return m_inputs; }

    // What the view shows, for its callers and tests.
    bool showsTextFallback() const;
    bool hasError() const { return m_hasError; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    double bodyHeight() const { return m_height; }
    double zoom() const { return m_zoom; }
    bool webviewVisible() const { return m_webviewVisible; }
    // A dialog of the window lies over the diagram.
    bool coveredByDialog() const { return m_coveredByDialog; }
    bool shellReady() const { return m_shellReady; }
    std::optional<QString> extractedSvg() const { return m_extractedSvg; }
    bool showsZoomControls() const;
    bool isHovered() const { return m_hovered; }
    QString headerTitle() const;
    EmbeddedWebViewController* controller() const { return m_controller.get(); }
    AiMermaidZoomSurface* zoomSurface() const { return m_zoomSurface; }
    IdePanelHeaderIconButton* zoomInButton() const { return m_zoomIn; }
    IdePanelHeaderIconButton* zoomOutButton() const { return m_zoomOut; }
    QString zoomPercentText() const;
    QString diagramSource() const;

    // A tap on the card (what a click does).
    void tap();
    // The zoom controls' actions.
    void zoomInStep();
    void zoomOutStep();
    void resetZoom();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool isRenderable() const;
    void initController(bool scheduleRebuild = true);
    void applyWebViewUnavailable(bool scheduleRebuild);
    QCoro::Task<void> loadShell(EmbeddedWebViewController* controller);
    void onShellReady();
    QCoro::Task<void> renderSource();
    QCoro::Task<void> runJavaScriptSafe(QString script);
    QCoro::Task<void> pollExtractedSvg(quint64 generation);
    void onChannelMessage(const QString& channel, const QString& message);
    void applyMeasuredHeight(double height);
    void syncWebviewViewportVisibility();
    // Follows the dialogs of the window the diagram is in now (it changes
    // when the diagram moves into another window).
    void watchDialogsOfWindow();
    void syncDialogCover();
    bool isFullyInsideNearestScrollViewport() const;
    void attachScrollAncestor();
    void onAncestorScroll();
    void onTransformChanged();
    void setZoom(double zoom, bool resetPan = false);
    void resetTransform();
    void watchForTaps(QObject* object);
    void dropController();
    void rebuild();

    void buildCard();

    AiMermaidDiagramInputs m_inputs;
    AiMermaidDiagramOpener* m_opener = nullptr;
    std::unique_ptr<EmbeddedWebViewController> m_controller;
    bool m_shellReady = false;
    double m_height = minHeight;
    double m_zoom = 1.0;
    std::optional<QString> m_extractedSvg;
    bool m_hasError = false;
    std::optional<QString> m_errorMessage;
    bool m_hovered = false;
    Generation m_render;
    bool m_webviewVisible = true;
    bool m_coveredByDialog = false;
    std::optional<qint64> m_lastOpenAt;
    QPointer<QAbstractScrollArea> m_scrollArea;
    QPointer<OrvaneModalRouteEvents> m_dialogEvents;
    LifetimeGuard m_lifetime;

    QVBoxLayout* m_root = nullptr;
    QWidget* m_fallback = nullptr;
    OrvaneSelectableText* m_fallbackText = nullptr;
    QWidget* m_card = nullptr;
    QLabel* m_headerIcon = nullptr;
    QLabel* m_headerTitle = nullptr;
    QWidget* m_zoomControls = nullptr;
    IdePanelHeaderIconButton* m_zoomOut = nullptr;
    IdePanelHeaderIconButton* m_zoomIn = nullptr;
    QLabel* m_zoomChip = nullptr;
    QLabel* m_openIcon = nullptr;
    QWidget* m_body = nullptr;
    QStackedLayout* m_bodyStack = nullptr;
    QScrollArea* m_errorScroll = nullptr;
    QWidget* m_errorView = nullptr;
    QLabel* m_errorText = nullptr;
    OrvaneSelectableText* m_errorSource = nullptr;
    QWidget* m_spinnerBox = nullptr;
    QWidget* m_webSurface = nullptr;
    QStackedLayout* m_webStack = nullptr;
    QWidget* m_webHolder = nullptr;
    QWidget* m_placeholder = nullptr;
    AiMermaidZoomSurface* m_zoomSurface = nullptr;
};
