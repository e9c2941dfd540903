/*
 * Decides when the update dialog and the changelog popup appear over the wrapped child. There are
 * two ways in: bootstrap(), posted once by the constructor, and the controller's change signal,
 * which posts reactToController(). Both open the dialog through ensureUpdateDialog(), where
 * m_dialogOpen allows one at a time. The coroutines that go on after a wait keep their own
 * reference to the shared neighbours and test a guarded pointer before they use the gate again.
 */
#include "widgets/app_update/app_update_gate.h"

#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "widgets/app_update/app_changelog_helper.h"
#include "widgets/app_update/app_update_dialog_widget.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"

#include <QPointer>
#include <QVBoxLayout>

AppUpdateGate::AppUpdateGate(QWidget* child, std::shared_ptr<AppUpdateGateNeighbours> neighbours, QWidget* parent)
    : QWidget(parent), m_neighbours(std::move(neighbours))
{
    setObjectName(QStringLiteral("AppUpdateGate"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    // The other methods use m_neighbours without a test. They are reached only through the
    // connection and the post below, so returning here keeps them from running without neighbours.
    if (!m_neighbours)
        return;
    QPointer<AppUpdateGate> self = this;
    connect(&m_neighbours->controller(), &ControllerAppUpdate::changed, this, [self] {
        if (!self)
            return;
        const AppUpdatePhase phase = self->m_neighbours->controller().phase();
        // A change is dropped when there is nothing to update, when the force-update screen is
        // showing, when nobody is signed in or when no navigator is mounted to carry a dialog.
        if (phase == AppUpdatePhase::idle || self->isOnForceUpdateScreen() || !self->m_neighbours->isUserSignedIn()
            || !self->m_neighbours->navigatorContext())
            return;
        // After the frame: several changes in one frame each come here, and the
        // open dialog and the controller's entry rule make the repeats harmless.
        GuardedScope::post(self, [self] {
            if (self)
                GuardedScope::start(self->reactToController());
        });
    });
    // After the first frame.
    GuardedScope::post(this, [self] {
        if (self)
            GuardedScope::start(self->bootstrap());
    });
}

bool AppUpdateGate::isOnForceUpdateScreen() const
{
    return m_neighbours->currentRoute() == forceUpdateRoute;
}

QCoro::Task<void> AppUpdateGate::bootstrap()
{
    QPointer<AppUpdateGate> self = this;
    std::shared_ptr<AppUpdateGateNeighbours> neighbours = m_neighbours;
    ControllerAppUpdate& controller = neighbours->controller();
    controller.attachConfigListener();
    auto refreshing = controller.refreshUpdateRequirement();
    co_await refreshing;
    if (!self)
        co_return;
    // The update comes before the changelog: maybeShowChangelog() gives up unless the phase is
    // idle, so a pending update keeps the popup away.
    auto starting = maybeStartUpdateFlow();
    co_await starting;
    if (!self)
        co_return;
    // The first frame comes before the start-up has read the account: the
    // changelog waits for its route, or a signed-in user would never see it.
    auto routing = neighbours->startUpRouted();
    co_await routing;
    if (!self)
        co_return;
    auto changelog = maybeShowChangelog();
    co_await changelog;
}

QCoro::Task<void> AppUpdateGate::maybeStartUpdateFlow()
{
    QPointer<AppUpdateGate> self = this;
    std::shared_ptr<AppUpdateGateNeighbours> neighbours = m_neighbours;
    ControllerAppUpdate& controller = neighbours->controller();
    // This path comes from bootstrap() and not from the signal, so it needs the same conditions as
    // the signal handler.
    if (controller.phase() == AppUpdatePhase::idle || isOnForceUpdateScreen() || !neighbours->isUserSignedIn())
        co_return;
    QWidget* context = neighbours->navigatorContext();
    if (!context)
        co_return;
    auto opening = ensureUpdateDialog(context);
    co_await opening;
    // The wait in ensureUpdateDialog() gives the gate time to be destroyed or the navigator time
    // to unmount, so both are tested again before the flow starts.
    if (!self || !neighbours->navigatorContext())
        co_return;
    auto flow = controller.startUpdateFlow();
    co_await flow;
}

QCoro::Task<void> AppUpdateGate::ensureUpdateDialog(QWidget* context)
{
    // A second caller returns at once, without waiting for the settle time of the first.
    if (m_dialogOpen)
        co_return;
    // Set before the dialog is built, so that a call arriving during the opening finds it taken.
    m_dialogOpen = true;
    AppDialogOptions options;
    options.barrierDismissible = false;
    options.closeOnEscape = false;
    options.kindKey = QStringLiteral("appUpdate");
    // The factory captures the controller and not the gate, because the dialog needs nothing else.
    ControllerAppUpdate* controller = &m_neighbours->controller();
    OrvaneModalRoute* route = openAppDialog(
        context, [controller](OrvaneModalRoute&) -> QWidget* { return new AppUpdateDialogWidget(*controller); },
        options);
    // No route means no popped signal to clear the flag later; it is cleared here, or no later
    // change could open the dialog.
    if (!route) {
        m_dialogOpen = false;
        co_return;
    }
    QPointer<AppUpdateGate> self = this;
    connect(route, &OrvaneModalRoute::popped, this, [self] {
        if (self)
            self->m_dialogOpen = false;
    });
    // Callers start the update flow after this pause of 50 ms, which gives the new dialog time to
    // appear first.
    auto settle = AppClock::instance().delay(std::chrono::milliseconds(dialogSettleMs));
    co_await settle;
}

QCoro::Task<void> AppUpdateGate::reactToController()
{
    QPointer<AppUpdateGate> self = this;
    std::shared_ptr<AppUpdateGateNeighbours> neighbours = m_neighbours;
    QWidget* context = neighbours->navigatorContext();
    if (!context)
        co_return;
    auto opening = ensureUpdateDialog(context);
    co_await opening;
    if (!self || !neighbours->navigatorContext())
        co_return;
    ControllerAppUpdate& controller = neighbours->controller();
    // Only a requirement that has not been acted on starts the flow. If the phase is already
    // downloading, for example, the dialog has been opened and nothing more is started.
    if (controller.phase() != AppUpdatePhase::updateRequired)
        co_return;
    auto flow = controller.startUpdateFlow();
    co_await flow;
}

QCoro::Task<void> AppUpdateGate::maybeShowChangelog()
{
    if (m_changelogChecked)
        co_return;
    // Set before the conditions and the first wait, so the single attempt of this run is used up
    // even when the user is signed out or an update is pending.
    m_changelogChecked = true;
    QPointer<AppUpdateGate> self = this;
    std::shared_ptr<AppUpdateGateNeighbours> neighbours = m_neighbours;
    ControllerAppUpdate* controller = &neighbours->controller();
    if (!neighbours->isUserSignedIn() || controller->phase() != AppUpdatePhase::idle)
        co_return;
    auto asking = controller->shouldShowChangelogPopup();
    if (!co_await asking)
        co_return;
    const QString version = neighbours->currentVersion();
    // An entry that is already held saves the query; the fetch runs only when there is none.
    std::optional<ChangelogEntryModel> entry = neighbours->heldChangelogEntry(version);
    if (!entry) {
        auto fetching = neighbours->fetchChangelogForVersion(version);
        entry = co_await fetching;
    }
    if (!entry || !self)
        co_return;
    QWidget* context = neighbours->navigatorContext();
    if (!context)
        co_return;
    // The popup can stay open for a long time, so the callback checks that the controller still
    // exists. It runs on "Continue" only: closing the popup another way leaves the version
    // unmarked.
    QPointer<ControllerAppUpdate> guardedController = controller;
    auto showing = AppChangelogHelper::showChangelogIfNeeded(context, *entry, [guardedController, version]() -> QCoro::Task<void> {
        if (!guardedController)
            co_return;
        auto marking = guardedController->markChangelogSeen(version);
        co_await marking;
    });
    co_await showing;
}
