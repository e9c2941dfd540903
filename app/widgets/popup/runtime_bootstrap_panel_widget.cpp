/*
 * Shows the state of a setup run as a modal panel and lets the user pause, resume or cancel it.
 * The panel keeps no run state of its own: clicks go to the controller, and its changed signal
 * makes the panel read everything again. The presenter connects this to the coordinator with two
 * callbacks, one that opens the panel and waits until it closes, and one that closes it from
 * outside.
 */
#include "widgets/popup/runtime_bootstrap_panel_widget.h"

#include "controller/runtime_install_controller/controller_runtime_install.h"
#include "services/runtime/runtime_bootstrap_coordinator.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/popup/runtime_task_progress_row_widget.h"

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString defaultSubtitle = QStringLiteral("Installing preview tools for this project…");

} // namespace

// The rows widget must be initialised before the layout built on it, which the order of the
// members in the class ensures. The shell is made later, in the body, as it needs the rows and the
// pause button.
RuntimeBootstrapPanel::RuntimeBootstrapPanel(ControllerRuntimeInstall& controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_rows(new QWidget)
    , m_rowLayout(new QVBoxLayout(m_rows))
    , m_pause(new QPushButton)
{
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(12);
    m_pause->setAutoDefault(false);
    OrvaneApplicationTheme::setButtonStyle(m_pause, ThemeHelper::orvaneDialogCancelButtonStyle());
    m_pause->setCursor(Qt::PointingHandCursor);
    m_pause->setObjectName(QStringLiteral("orvane.runtimePause"));
    // The click only starts the action; the button's text is left to rebuild(), so it follows the
    // controller's state and not the click.
    connect(m_pause, &QPushButton::clicked, this, [this] {
        if (m_controller.isPaused())
            GuardedScope::start(m_controller.resume());
        else
            GuardedScope::start(m_controller.pause());
    });

    OrvaneDialogShellConfig config;
    config.title = QStringLiteral("Setting up Orvane Rezidez");
    config.subtitle = defaultSubtitle;
    config.icon = QStringLiteral("settings_suggest");
    config.width = panelWidth;
    config.showCloseButton = true;
    config.closeOnEscape = false;
    config.scrollable = false;
    QPointer<RuntimeBootstrapPanel> self(this);
    // While a run is active, the close button asks for its cancellation and does not pop the route
    // here. With no active run it pops the route directly. The QPointer covers a call that comes
    // after the panel is destroyed.
    config.onClose = [self] {
        if (!self)
            return;
        if (self->m_controller.isActive()) {
            GuardedScope::start(self->m_controller.cancel());
        } else if (OrvaneModalRoute* route = OrvaneModalRoute::of(self)) {
            route->pop();
        }
    };
    m_shell = new OrvaneDialogShell(config, m_rows, {m_pause}, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);
    connect(&m_controller, &ControllerRuntimeInstall::changed, this, &RuntimeBootstrapPanel::rebuild);
    // The first fill comes last because rebuild() uses the shell, and because a run may already
    // have state before any signal arrives.
    rebuild();
}

int RuntimeBootstrapPanel::rowCount() const
{
    return m_rowLayout->count();
}

// Brings subtitle, button text and rows in line with the controller. It can be called at any time:
// without state it shows the default subtitle and no rows.
void RuntimeBootstrapPanel::rebuild()
{
    const auto& state = m_controller.state();
    if (auto* subtitle = m_shell->findChild<QLabel*>(QStringLiteral("orvane.dialogSubtitle")))
        subtitle->setText(state && state->detail && !state->detail->isEmpty() ? state->detail->toHtmlEscaped() : defaultSubtitle);
    m_pause->setText(m_controller.isPaused() ? QStringLiteral("Resume") : QStringLiteral("Pause"));

    const QList<OrvaneRuntimeTaskItem> items = state ? state->items : QList<OrvaneRuntimeTaskItem>{};
    // Rows are kept and updated in place while the list keeps its shape.
    if (m_rowLayout->count() != items.size()) {
        // takeAt() hands over the layout item, and deleting that item does not delete its widget,
        // so both are deleted. Going from 3 items to 4 removes the three rows and builds four new
        // ones.
        while (QLayoutItem* child = m_rowLayout->takeAt(0)) {
            delete child->widget();
            delete child;
        }
        for (const OrvaneRuntimeTaskItem& item : items)
            m_rowLayout->addWidget(new RuntimeTaskProgressRow(item));
    } else {
        // Rows are matched to items by position, so a reordered list of the same length just
        // refills them. The cast holds because only RuntimeTaskProgressRow widgets are added to
        // this layout.
        for (int i = 0; i < items.size(); ++i)
            static_cast<RuntimeTaskProgressRow*>(m_rowLayout->itemAt(i)->widget())->setItem(items[i]);
    }
    m_shell->updateGeometry();
}

void installRuntimeBootstrapPanelPresenter(QMainWindow* window, ControllerRuntimeInstall& controller)
{
    // Both callbacks share this one slot, so the second can close what the first opened. The
    // QPointer inside turns null when the route is destroyed, which makes a late close do nothing.
    auto route = std::make_shared<QPointer<OrvaneModalRoute>>();
    const QPointer<QMainWindow> target(window);
    RuntimeBootstrapCoordinator::setPanelPresenter({
        [target, route, &controller]() -> QCoro::Task<bool> {
            // The captures are read only before the wait below, so the resumed coroutine does not
            // depend on the lambda object still being there.
            if (!target)
                co_return false;
            AppDialogOptions options;
            // Neither the barrier nor Escape may dismiss the panel, so that leaving it goes
            // through the close handler, which cancels an active run.
            options.barrierDismissible = false;
            options.closeOnEscape = false;
            options.kindKey = QStringLiteral("runtime_bootstrap");
            OrvaneModalRoute* opened = openAppDialog(
                target,
                [&controller](OrvaneModalRoute&) { return new RuntimeBootstrapPanel(controller); },
                options);
            if (!opened)
                co_return false;
            *route = opened;
            QCoro::Task<QVariant> closing = OrvaneModalRoute::popResult(opened);
            co_await closing;
            // True means that the panel was shown and has closed again, not that the setup
            // succeeded; false means that it could not be opened.
            co_return true;
        },
        [route] {
            if (*route)
                (*route)->pop();
        },
    });
}

