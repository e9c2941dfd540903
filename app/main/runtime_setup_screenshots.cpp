/*
 * Builds the widgets for four screenshots of the toolchain setup: two bootstrap panels over a
 * hand-made state and two runtimes tables. Each view is a lambda that constructs a new widget tree
 * when called, so the views share no state. The panel views take webState(), changed or not,
 * through panelView(), which binds it to a controller; the table views come from
 * runtimeTableView(), which hands its state straight to the table. Both builders return a backdrop
 * without a parent that owns everything beneath it, so whoever calls the lambda takes over its
 * lifetime.
 */
#include "main/runtime_setup_screenshots.h"

#include "controller/runtime_install_controller/controller_runtime_install.h"
#include "services/runtime/runtime_component_drivers.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/popup/runtime_bootstrap_panel_widget.h"
#include "widgets/popup/runtime_setup_dialog_widget.h"

#include <QMainWindow>
#include <QVBoxLayout>

namespace {
// A panel bound to a controller of its own, centred on the window's backdrop.
QWidget* panelView(const OrvaneRuntimeBootstrapState& state, bool paused)
{
    auto* backdrop = new QWidget;
    // A plain QWidget inside another one does not paint its palette's Window colour unless this is
    // set, so the surface colour chosen below would not show.
    backdrop->setAutoFillBackground(true);
    QPalette palette = backdrop->palette();
    palette.setColor(QPalette::Window, ThemeHelper::surface.toQColor());
    backdrop->setPalette(palette);
    auto* controller = new ControllerRuntimeInstall;
    // The panel receives the controller by reference, so the controller is tied to the view's
    // widget tree and goes away with it.
    controller->setParent(backdrop);
    // The last argument is a coroutine that finishes at once, so whatever invokes it starts no
    // real installation.
    controller->bind(state, paused, []() -> QCoro::Task<void> { co_return; });
    auto* layout = new QVBoxLayout(backdrop);
    // This stretch and the equal one after the panel share the spare height and so centre the
    // panel vertically; the alignment flag centres it horizontally.
    layout->addStretch(1);
    auto* panel = new RuntimeBootstrapPanel(*controller);
    panel->setFixedWidth(static_cast<int>(RuntimeBootstrapPanel::panelWidth));
    layout->addWidget(panel, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return backdrop;
}

// A setup caught midway: Node.js at 42 percent (19 of 45 MB), npm and npx waiting, the other four
// components ready.
OrvaneRuntimeBootstrapState webState()
{
    using C = OrvaneRuntimeComponent;
    using S = OrvaneRuntimeTaskStatus;
    // Looks the required version label up from the component itself, so a row only states what
    // differs and cannot carry another component's label.
    auto item = [](C c, S s, std::optional<QString> version, double progress, std::optional<QString> detail) {
        return OrvaneRuntimeTaskItem(c, s, OrvaneRuntimeComponents::requiredVersionLabel(c), version, progress, detail);
    };
    OrvaneRuntimeBootstrapState state;
    state.items = {
        item(C::nodeJs, S::running, std::nullopt, 0.42, QStringLiteral("19.0 MB / 45.0 MB")),
        item(C::npm, S::pending, std::nullopt, 0, QStringLiteral("Required for AI assistant")),
        item(C::npx, S::pending, std::nullopt, 0, std::nullopt),
        item(C::nextJs, S::ready, QStringLiteral("15.1.0"), 1, QStringLiteral("Next.js ready")),
        item(C::ripgrep, S::ready, QStringLiteral("14.1.1"), 1, QStringLiteral("Ripgrep ready")),
        item(C::git, S::ready, QStringLiteral("2.39.5"), 1, QStringLiteral("Git ready")),
        item(C::androidSdk, S::ready, QStringLiteral("skipped"), 1, RuntimeComponentDrivers::androidWithoutJavaDetail),
    };
    state.activeComponent = C::nodeJs;
    // Worked out from the items, so it has to come after they are filled in and it follows any
    // change made to them here.
    state.overallProgress = OrvaneRuntimeBootstrapState::overallProgressOf(state.items);
    // Repeats the detail of the active item, so the state as a whole and its running row report
    // the same amount.
    state.detail = QStringLiteral("19.0 MB / 45.0 MB");
    return state;
}

// The installed runtimes table on the settings' ground: three runtimes installed.
QWidget* runtimeTableView()
{
    using S = OrvaneRuntimeTaskStatus;
    using C = OrvaneRuntimeComponent;
    auto* backdrop = new QWidget;
    backdrop->setAutoFillBackground(true);
    QPalette palette = backdrop->palette();
    palette.setColor(QPalette::Window, ThemeHelper::panel.toQColor());
    backdrop->setPalette(palette);
    auto* layout = new QVBoxLayout(backdrop);
    layout->setContentsMargins(40, 40, 40, 40);
    auto* table = new RuntimeSetupPanel;
    OrvaneRuntimeBootstrapState state;
    // Walking the panel's own component list gives one item for each listed component, in the
    // panel's order. A component without a branch of its own becomes pending with only its
    // required version.
    for (C c : RuntimeSetupPanel::tableComponents()) {
        const QString required = OrvaneRuntimeComponents::requiredVersionLabel(c);
        // The last argument comes to 50,331,648 (48 MiB) for Node.js and 4,718,520 (about 4.5 MiB)
        // for ripgrep; Git leaves it out.
        if (c == C::nodeJs)
            state.items << OrvaneRuntimeTaskItem(c, S::ready, required, QStringLiteral("22.13.1"), 1, std::nullopt, 48 * 1048576LL);
        else if (c == C::ripgrep)
            state.items << OrvaneRuntimeTaskItem(c, S::ready, required, QStringLiteral("14.1.1"), 1, std::nullopt, 52428LL * 90);
        else if (c == C::git)
            state.items << OrvaneRuntimeTaskItem(c, S::ready, required, QStringLiteral("2.39.5"), 1);
        else
            state.items << OrvaneRuntimeTaskItem(c, S::pending, required);
    }
    table->showState(state);
    layout->addWidget(table);
    return backdrop;
}

} // namespace

ScreenshotViews runtimeSetupScreenshotViews()
{
    ScreenshotViews views;
    using S = OrvaneRuntimeTaskStatus;
    views.emplaceBack(QStringLiteral("runtime-setup-downloading"),
                      [](QMainWindow*) { return panelView(webState(), false); });
    views.emplaceBack(QStringLiteral("runtime-setup-failed"), [](QMainWindow*) {
        // Starts from the same state as the downloading view and names only the status and the
        // detail of the Node.js item as changed.
        OrvaneRuntimeBootstrapState state = webState().updateItem(OrvaneRuntimeComponent::nodeJs, [](const OrvaneRuntimeTaskItem& i) {
            return i.copyWith({.status = S::failed, .detail = QStringLiteral("Bad state: Failed to download Node.js (404).")});
        });
        // Replaces the "19.0 MB / 45.0 MB" that webState() put here, which would contradict a
        // failed download.
        state.detail = QStringLiteral("Working on Node.js…");
        return panelView(state, false);
    });
    views.emplaceBack(QStringLiteral("runtime-table-failed"), [](QMainWindow*) {
        QWidget* backdrop = runtimeTableView();
        // The search works because the layout made the table a child of the backdrop in
        // runtimeTableView(); the failure is then laid over the same table that the plain view
        // shows.
        backdrop->findChild<RuntimeSetupPanel*>()->showInstallFailure(
            OrvaneRuntimeComponent::flutterSdk, QStringLiteral("Bad state: Could not read Flutter releases metadata."));
        return backdrop;
    });
    views.emplaceBack(QStringLiteral("runtime-table"), [](QMainWindow*) { return runtimeTableView(); });
    return views;
}
