/*
 * Shows the maintenance notice and compares the remote config's maintenance flag with its last
 * known value on every config change. The step from on to off starts the restart passed in, at
 * most once per view.
 */
#include "view/loading/loading_maintenance_view.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/config_controller/controller_config.h"
#include "controller/startup_controller/controller_startup_dependencies.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "services/startup/restart_app.h"
#include "widgets/common/ui_utils/navigation/orvane_navigator.h"
#include "widgets/loading/loading_widget.h"

#include <QPainter>
#include <QVBoxLayout>

// The flag is read at construction, so the first change signal is compared with the state the view
// was built in.
LoadingMaintenanceView::LoadingMaintenanceView(ControllerConfig& config, Restart restart, QWidget* parent)
    : QWidget(parent), m_config(config), m_restart(std::move(restart)),
      m_lastMaintenance(config.remoteConfig().isMaintenance)
{
    setObjectName(QStringLiteral("LoadingMaintenanceView"));
    OrvaneNavigator::setPopScope(this, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LoadingWidget(
        QStringLiteral("Orvane Rezidez is under maintenance.\nPlease check back soon."), this));
    connect(&m_config, &ControllerConfig::changed, this, &LoadingMaintenanceView::onConfigChanged);
}

LoadingMaintenanceView* LoadingMaintenanceView::create()
{
    return new LoadingMaintenanceView(appContainer().read(configController),
                                      [] { return RestartApp::restart(ApplicationStartUp::helper()); });
}

void LoadingMaintenanceView::onConfigChanged()
{
    const bool maintenance = m_config.remoteConfig().isMaintenance;
    // Only the step from on to off counts: on, on, off restarts at the third value, while a view
    // built with the flag off waits until it has gone on and off again.
    const bool switchedOff = m_lastMaintenance && !maintenance;
    // Updated before the early return, so that changes which start nothing are remembered too.
    m_lastMaintenance = maintenance;
    if (!switchedOff || m_restartRequested)
        return;
    // Set before the restart begins, so a config change arriving while it runs can't start a
    // second one.
    m_restartRequested = true;
    // Not awaited: the restart replaces this screen.
    if (m_restart)
        GuardedScope::start(m_restart());
}

void LoadingMaintenanceView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(ThemeHelper::surface));
}
