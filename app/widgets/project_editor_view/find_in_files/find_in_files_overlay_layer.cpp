/*
 * Ties the lifetime of the find panel to the controller's visible state. The controller's changed
 * signal runs sync(), which builds a panel inside an escape scope or tears both down. Escape and a
 * click beside the panel only call hide() on the controller and leave the rest to that signal. A
 * non-null m_scope means the panel is up; placing, painting and mouse handling all go by it.
 */
#include "widgets/project_editor_view/find_in_files/find_in_files_overlay_layer.h"

#include "controller/find_in_files_controller/controller_find_in_files.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/dialog/orvane_escape_scope.h"
#include "widgets/project_editor_view/find_in_files/find_in_files_panel_widget.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

FindInFilesOverlayLayer::FindInFilesOverlayLayer(ControllerFindInFiles& controller, ControllerIdeSession& session,
                                                 const ControllerIdeSettings& settings, QWidget* host)
    : QWidget(host), m_controller(controller), m_session(session), m_settings(settings)
{
    setObjectName(QStringLiteral("FindInFilesOverlay"));
    host->installEventFilter(this);
    connect(&m_controller, &ControllerFindInFiles::changed, this, &FindInFilesOverlayLayer::sync);
    sync();
}

QRect FindInFilesOverlayLayer::panelFrame(QSize host, int windowHeight, int panelHeight)
{
    // The height share is taken of the window, the 8 px bottom gap of the host. With both 810 px
    // high a tall panel gets min(583, 696) = 583; in a 500 px host it gets 386.
    const int maxHeight = int(windowHeight * FindInFilesPanelWidget::maxHeightShare);
    const int height = std::max(0, std::min(panelHeight, std::min(maxHeight, host.height() - panelTop - 8)));
    const int width = std::min(FindInFilesPanelWidget::panelWidth, std::max(0, host.width() - 16));
    return {(host.width() - width) / 2, panelTop, width, height};
}

FindInFilesPanelWidget* FindInFilesOverlayLayer::panel() const
{
    return static_cast<FindInFilesPanelWidget*>(m_panel.data());
}

void FindInFilesOverlayLayer::sync()
{
    if (m_controller.visible() && !m_scope) {
        auto* panel = new FindInFilesPanelWidget(m_controller, m_session, m_settings);
        auto* scope = new OrvaneEscapeScope(panel, [this] { m_controller.hide(); }, true, false, this);
        m_panel = panel;
        m_scope = scope;
        place();
        raise();
        show();
        m_scope->show();
    } else if (!m_controller.visible() && m_scope) {
        hide();
        // Deletion is deferred because hide() can be called from a handler inside the scope that
        // is still running. The pointers are cleared at once, so the next sync() can build a new
        // panel.
        m_scope->deleteLater();
        m_scope = nullptr;
        m_panel = nullptr;
        if (parentWidget())
            parentWidget()->setFocus(Qt::OtherFocusReason);
    }
    // Covers the constructor's call, where neither branch may run and the layer would otherwise
    // appear together with its host.
    if (!m_scope)
        hide();
}

void FindInFilesOverlayLayer::place()
{
    QWidget* host = parentWidget();
    if (!host)
        return;
    setGeometry(host->rect());
    if (!m_scope)
        return;
    const int windowHeight = host->window() ? host->window()->height() : host->height();
    panel()->setFixedWidth(std::min(FindInFilesPanelWidget::panelWidth, std::max(0, host->width() - 16)));
    const QRect frame = panelFrame(host->size(), windowHeight, int(windowHeight * FindInFilesPanelWidget::maxHeightShare));
    m_scope->setGeometry(frame);
}

bool FindInFilesOverlayLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        place();
    return QWidget::eventFilter(watched, event);
}

void FindInFilesOverlayLayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ThemeHelper::barrier.toQColor());
    if (!m_scope)
        return;
    // Elevation: a soft shade under the panel.
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(m_scope->geometry());
    // Eight faint shapes overlap, so the shade is about 25 % black beside the panel and fades
    // outward. The 3 px shift makes it reach 11 px below but only 5 px above.
    for (int step = 1; step <= 8; ++step) {
        QPainterPath path;
        path.addRoundedRect(frame.adjusted(-step, -step + 3, step, step + 3), 12 + step, 12 + step);
        QColor shade = ThemeHelper::black.toQColor();
        shade.setAlphaF(0.035);
        painter.fillPath(path, shade);
    }
}

void FindInFilesOverlayLayer::mousePressEvent(QMouseEvent* event)
{
    // A press the panel ignores can arrive here too, so only points outside its frame hide it.
    if (!m_scope || !m_scope->geometry().contains(event->position().toPoint()))
        m_controller.hide();
    event->accept();
}
