/*
 * Covers the application with an offline notice and disables what lies beneath while the network
 * blocks the pointer, the update is idle and no workspace exit modal is open. Change signals and
 * the resume listener lead to rebuild(), which reads all sources afresh and brings the layer, the
 * child's enabled state and the focus into line with the result. A source may be null: without a
 * network nothing is blocked, a missing update counts as idle and a missing observer as no modal.
 */
#include "widgets/background_handler/app_interaction_blocker.h"

#include "controller/network_controller/controller_network.h"
#include "infra/crash/guarded_scope.h"
#include "infra/navigation/navigation_modal_observer.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The dimming layer: takes every pointer event and draws the window background
// at 45 % opacity over the screen.
class OfflineLayer final : public QWidget {
public:
    // Builds the whole notice up front; the owner only sets its geometry, raises it and shows or
    // hides it.
    explicit OfflineLayer(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("AppInteractionBlockerLayer"));
        // Mouse events that the layer or its labels do not accept stop here instead of passing to
        // the parent widget.
        setAttribute(Qt::WA_NoMousePropagation);
        // Keeps the icon to the left of the title even when the application runs right to left.
        setLayoutDirection(Qt::LeftToRight);
        setFocusPolicy(Qt::NoFocus);

        auto* frame = new QFrame(this);
        frame->setObjectName(QStringLiteral("offlineDialog"));
        frame->setFixedWidth(400);
        // The first arg() call fills %1 to %6 with the colours. Each later call replaces the
        // lowest marker left, so title, icon and body sizes land in %7, %8 and %9; changing the
        // order of the calls would swap the sizes. The frame rules name their object because
        // QLabel is itself a QFrame and would otherwise take the border too.
        frame->setStyleSheet(QStringLiteral("QFrame#offlineDialog { background: %1; border: 2px solid %2; border-radius: 12px; }"
                                            "QLabel { background: transparent; border: none; }"
                                            "QLabel#title { color: %3; font-family: Inter; font-size: %7px; font-weight: 700; }"
                                            "QLabel#icon { color: %4; font-family: 'Material Icons'; font-size: %8px; }"
                                            "QLabel#body { color: %5; font-family: Inter; font-size: %9px; }"
                                            "QFrame#divider { background: %6; border: none; }")
                                 .arg(ThemeHelper::panel.css(), ThemeHelper::outline.css(), ThemeHelper::text.css(),
                                      ThemeHelper::primary.css(), ThemeHelper::textSecondary.css(),
                                      ThemeHelper::searchFieldRestOutline.css())
                                      .arg(TypeScale::title).arg(TypeScale::iconMedium).arg(TypeScale::body));
        auto* column = new QVBoxLayout(frame);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);

        auto* header = new QHBoxLayout();
        header->setContentsMargins(20, 18, 16, 14);
        header->setSpacing(14);
        // The text is a ligature name: the Material Icons font set for this label draws it as one
        // symbol.
        auto* icon = new QLabel(QStringLiteral("wifi_off"), frame);
        icon->setObjectName(QStringLiteral("icon"));
        auto* title = new QLabel(QStringLiteral("No Internet Connection"), frame);
        title->setObjectName(QStringLiteral("title"));
        header->addWidget(icon);
        header->addWidget(title, 1);
        column->addLayout(header);

        auto* divider = new QFrame(frame);
        divider->setObjectName(QStringLiteral("divider"));
        divider->setFixedHeight(1);
        column->addWidget(divider);

        auto* body = new QLabel(QStringLiteral("Orvane Rezidez requires an internet connection.\nReconnect to continue."), frame);
        body->setObjectName(QStringLiteral("body"));
        body->setWordWrap(true);
        auto* bodyBox = new QVBoxLayout();
        bodyBox->setContentsMargins(20, 16, 20, 20);
        bodyBox->addWidget(body);
        column->addLayout(bodyBox);

        auto* outer = new QVBoxLayout(this);
        // Equal stretches above and below keep the frame in the vertical middle at any window
        // height.
        outer->addStretch(1);
        outer->addWidget(frame, 0, Qt::AlignHCenter);
        outer->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(ThemeHelper::barrier));
    }
    // QWidget's own handlers ignore these events; accepting them makes the layer the last stop for
    // clicks, moves and the wheel.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }
};

} // namespace

// Offline with the update idle and no modal gives true. Offline while downloading gives false, as
// does every phase other than idle, failed included, so the update dialog keeps its input; an open
// workspace exit modal lifts the block in the same way.
bool AppInteractionBlocker::shouldBlock(bool networkBlocksPointer, AppUpdatePhase updatePhase,
                                        bool hasWorkspaceExitModal)
{
    return networkBlocksPointer && updatePhase == AppUpdatePhase::idle && !hasWorkspaceExitModal;
}

AppInteractionBlocker::AppInteractionBlocker(QWidget* child, Sources sources, QWidget* parent)
    : QWidget(parent), m_sources(sources), m_child(child)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);

    // These connections have this widget as receiver, so Qt drops them when it is destroyed.
    if (m_sources.network)
        connect(m_sources.network, &ControllerNetwork::changed, this, &AppInteractionBlocker::rebuild);
    if (m_sources.update)
        connect(m_sources.update, &ControllerAppUpdate::changed, this, &AppInteractionBlocker::rebuild);
    if (m_sources.modals)
        connect(m_sources.modals, &NavigationModalObserver::workspaceExitCountChanged, this,
                &AppInteractionBlocker::rebuild);
    // The resume listener is a plain callback and not a Qt connection: its handle is kept so that
    // the destructor can remove it, and the guarded pointer covers a call after the widget is
    // gone.
    if (m_sources.lifecycle) {
        QPointer<AppInteractionBlocker> self = this;
        m_resumeListener = m_sources.lifecycle->addOnResumeListener([self] {
            // Coming back matters only while the network still blocks; the rebuild then raises the
            // notice again and clears the focus.
            if (self && self->m_sources.network && self->m_sources.network->blocksPointer())
                self->rebuild();
        });
    }
    // The sources may already be blocking at construction, and no signal would report that.
    rebuild();
}

AppInteractionBlocker::~AppInteractionBlocker()
{
    // The handle was set only if there was a lifecycle source, hence the same test as in the
    // constructor.
    if (m_sources.lifecycle)
        m_sources.lifecycle->removeOnResumeListener(m_resumeListener);
}

void AppInteractionBlocker::rebuild()
{
    const bool networkBlocks = m_sources.network && m_sources.network->blocksPointer();
    const AppUpdatePhase phase = m_sources.update ? m_sources.update->phase() : AppUpdatePhase::idle;
    const bool modalOpen = m_sources.modals && m_sources.modals->hasWorkspaceExitModal();
    m_blocking = shouldBlock(networkBlocks, phase, modalOpen);

    // A disabled subtree takes neither focus nor input, and hands its focus on.
    if (m_child)
        m_child->setEnabled(!m_blocking);
    // The notice is built the first time it is needed: laid out hidden, its
    // labels would load their fonts (the icon font among them) before the
    // window's first frame.
    if (m_blocking && !m_layer)
        m_layer = new OfflineLayer(this);
    // Runs for both results, so the notice also disappears when the block ends; the layer is kept
    // for the next time.
    if (m_layer)
        m_layer->setVisible(m_blocking);
    if (m_blocking) {
        // The layer is in no layout, so it is sized by hand and raised above the child. It exists
        // at this point, because blocking has just created it if it was missing.
        m_layer->setGeometry(rect());
        m_layer->raise();
        clearFocusAfterFrame();
    }
}

void AppInteractionBlocker::clearFocusAfterFrame()
{
    QPointer<AppInteractionBlocker> self = this;
    // The call runs later, when the connection may be back, so the network is asked again before
    // any focus is taken away.
    GuardedScope::post(this, [self] {
        if (!self || !self->m_sources.network || !self->m_sources.network->blocksPointer())
            return;
        QWidget* focused = QApplication::focusWidget();
        // Focus in another top-level window that does not belong to this widget is left alone.
        if (focused && (focused->window() == self->window() || self->isAncestorOf(focused)))
            focused->clearFocus();
    });
}

void AppInteractionBlocker::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Before the first block there is no layer to resize; rebuild() gives it the current size when
    // it appears.
    if (m_layer)
        m_layer->setGeometry(rect());
}
