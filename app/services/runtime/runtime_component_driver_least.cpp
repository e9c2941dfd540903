/*
 * Builds a driver whose audit asks for no work and whose other steps finish at once, so callers
 * can handle it like a real one.
 */
#include "services/runtime/runtime_component_driver_least.h"

namespace {

QCoro::Task<void> nothing()
{
    co_return;
}

} // namespace

RuntimeComponentDriver RuntimeComponentDriverLeast::notBuilt()
{
    RuntimeComponentDriver driver;
    // Version, detail and needsWork agree: the marker says skipped, and false keeps the component
    // out of the install.
    driver.audit = []() -> QCoro::Task<RuntimeComponentAudit> {
        co_return RuntimeComponentAudit{RuntimeComponentDrivers::skippedVersion, false, notBuiltDetail};
    };
    driver.install = [](std::shared_ptr<RuntimeInstallCancelToken>, RuntimeStepReport) { return nothing(); };
    driver.installedVersion = []() -> QCoro::Task<std::optional<QString>> { co_return RuntimeComponentDrivers::skippedVersion; };
    driver.uninstall = [] { return nothing(); };
    driver.reinstall = [](RuntimeStepReport) { return nothing(); };
    driver.readyText = notBuiltDetail;
    return driver;
}
