#pragma once
// Runs the bootstrap engine over the program's own component steps, with only
// the audit of the named components answered "needs work" by the test, and
// keeps every state the engine reports. The steps, their texts and their
// skips are the program's; the drivers are put back afterwards.

#include "services/runtime/orvane_runtime_bootstrap_helper.h"
#include "services/runtime/runtime_component_drivers.h"

#include "support/coro_test.h"

#include <QList>

struct RuntimeStepRun {
    QList<OrvaneRuntimeBootstrapState> states;

    // The named component's item in every reported state, in order.
    QList<OrvaneRuntimeTaskItem> itemsOf(OrvaneRuntimeComponent component) const
    {
        QList<OrvaneRuntimeTaskItem> items;
        for (const OrvaneRuntimeBootstrapState& state : states)
            if (const OrvaneRuntimeTaskItem* item = state.itemFor(component))
                items << *item;
        return items;
    }
    // Whether some reported state showed the component running with `detail`.
    bool showedRunning(OrvaneRuntimeComponent component, const QString& detail) const
    {
        for (const OrvaneRuntimeTaskItem& item : itemsOf(component))
            if (item.status == OrvaneRuntimeTaskStatus::running && item.detail == detail)
                return true;
        return false;
    }
    OrvaneRuntimeTaskItem last(OrvaneRuntimeComponent component) const { return itemsOf(component).last(); }
};

// `forcedPending`: the components whose audit answers "needs work" whatever
// the computer has, so that their steps run.
inline RuntimeStepRun runProgramSteps(const QList<OrvaneRuntimeComponent>& components,
                                      const QList<OrvaneRuntimeComponent>& forcedPending)
{
    for (OrvaneRuntimeComponent component : forcedPending) {
        RuntimeComponentDriver driver = RuntimeComponentDrivers::driverFor(component);
        driver.audit = []() -> QCoro::Task<RuntimeComponentAudit> { co_return RuntimeComponentAudit{std::nullopt, true, {}}; };
        RuntimeComponentDrivers::setDriverForTesting(component, driver);
    }
    RuntimeStepRun run;
    try {
        runTask(OrvaneRuntimeBootstrapHelper::ensureReady(
            components, [&run](const OrvaneRuntimeBootstrapState& state) { run.states << state; }));
    } catch (...) {
        RuntimeComponentDrivers::resetForTesting();
        throw;
    }
    RuntimeComponentDrivers::resetForTesting();
    return run;
}
