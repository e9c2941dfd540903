// The bootstrap engine: audits the toolchain's components, brings missing ones to a usable state, removes copies.
#include "services/runtime/orvane_runtime_bootstrap_helper.h"

#include "infra/clock/app_timeout.h"
#include "infra/error/error_text.h"
#include "services/runtime/bundled_git_helper.h"
#include "services/runtime/bundled_ripgrep_helper.h"
#include "services/runtime/orvane_runtime_disk_usage_helper.h"
#include "services/runtime/runtime_component_drivers.h"

#include <algorithm>
#include <exception>

namespace {

using C = OrvaneRuntimeComponent;
using S = OrvaneRuntimeTaskStatus;
using Item = OrvaneRuntimeTaskItem;
using State = OrvaneRuntimeBootstrapState;

// The task's value, or none once `limit` has passed on the application clock;
// the task's own failure passes through.
template <class T>
QCoro::Task<std::optional<T>> withLimit(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    // Shared with the runner, so a task that finishes after the limit still has a live place to
    // write its value.
    auto result = std::make_shared<std::optional<T>>();
    // Captures nothing and takes all it needs as parameters, which are kept in the coroutine's own
    // frame. Captures would belong to the lambda object, which is gone once withLimit returns.
    auto runner = [](QCoro::Task<T> inner, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<void> {
        auto running = std::move(inner);
        out->emplace(co_await running);
    };
    try {
        auto waiting = awaitWithTimeout(runner(std::move(task), result), limit);
        co_await waiting;
    } catch (const TimeoutException&) {
        co_return std::nullopt;
    }
    co_return *result;
}

// Turns a driver's audit into a list item: pending at progress 0 when there is work to do, ready
// at progress 1 otherwise. The driver's own detail wins over the general hint.
QCoro::Task<Item> auditComponent(C component)
{
    const RuntimeComponentDriver& driver = RuntimeComponentDrivers::driverFor(component);
    auto auditing = driver.audit();
    const RuntimeComponentAudit result = co_await auditing;
    const QString required = OrvaneRuntimeComponents::requiredVersionLabel(component);
    if (result.needsWork)
        co_return Item(component, S::pending, required, result.installedVersion, 0,
                       result.detail ? result.detail : OrvaneRuntimeBootstrapHelper::pendingHint(component));
    co_return Item(component, S::ready, required, result.installedVersion, 1, result.detail);
}

// Turns a check that throws or outlasts auditLimit into a pending item, so one bad component
// cannot spoil the audit of the others.
QCoro::Task<Item> auditComponentGuarded(C component)
{
    const Item fallback(component, S::pending, OrvaneRuntimeComponents::requiredVersionLabel(component), std::nullopt, 0,
                        QStringLiteral("Could not check this runtime."));
    try {
        auto auditing = auditComponent(component);
        auto limited = withLimit(std::move(auditing), OrvaneRuntimeBootstrapHelper::auditLimit);
        const std::optional<Item> item = co_await limited;
        co_return item ? *item : fallback;
    } catch (...) {
        co_return fallback;
    }
}

} // namespace

std::optional<QString> OrvaneRuntimeBootstrapHelper::pendingHint(OrvaneRuntimeComponent component)
{
    switch (component) {
    case C::npm:
        return QStringLiteral("Required for AI assistant");
    case C::nextJs:
        return QStringLiteral("React + Next.js + GSAP for web preview");
    case C::threeJs:
        return QStringLiteral("Optional WebGL runtime for 3D web previews");
    case C::ripgrep:
        return QStringLiteral("Fast codebase search for the AI agent");
    case C::git:
        return QStringLiteral("Install Git (Xcode Command Line Tools) to save versions");
    case C::flutterDoctor:
        return QStringLiteral("Runs flutter doctor and fixes web toolchain issues");
    case C::androidSdk:
        return QStringLiteral("Device builds + adb for Flutter projects");
    // Components without a hint end here; their pending item then has a detail only if the
    // driver's audit gave one.
    default:
        return std::nullopt;
    }
}

QCoro::Task<OrvaneRuntimeBootstrapState> OrvaneRuntimeBootstrapHelper::audit(QList<OrvaneRuntimeComponent> components)
{
    // All checks start at once; the items keep the request's order.
    std::vector<QCoro::Task<Item>> running;
    running.reserve(components.size());
    for (C component : components)
        running.push_back(auditComponentGuarded(component));
    QList<Item> items;
    // Awaited in request order, whichever check ends first. As they run side by side, checks that
    // wait 1, 4 and 2 seconds take about 4 seconds together, not 7.
    for (auto& task : running)
        items << co_await task;
    State state;
    state.items = items;
    state.overallProgress = State::overallProgressOf(items);
    state.detail = QStringLiteral("Checking preview runtimes…");
    co_return state;
}

// Audits first, then works through the components one by one in the given order. A pause repeats
// the current component after resuming; any other failure ends the run and reaches the caller.
// Each change is made to the local state and then reported as a whole.
QCoro::Task<void> OrvaneRuntimeBootstrapHelper::ensureReady(QList<OrvaneRuntimeComponent> components,
                                                            RuntimeStateCallback onState,
                                                            std::shared_ptr<RuntimeInstallCancelToken> cancelToken)
{
    auto report = [&onState](const State& state) {
        if (onState)
            onState(state);
    };
    auto auditing = audit(components);
    State state = co_await auditing;
    report(state);

    // With nothing to do, both executables are warmed before the final state is reported, so that
    // report also means the warming is over.
    if (!state.needsWork()) {
        auto warmRg = BundledRipgrepHelper::warmResolvedExecutable();
        co_await warmRg;
        auto warmGit = BundledGitHelper::warmResolvedExecutable();
        co_await warmGit;
        state = state.copyWith({.overallProgress = 1.0, .detail = QStringLiteral("All preview runtimes are up to date."),
                                .clearActive = true});
        report(state);
        co_return;
    }

    for (C component : components) {
        RuntimeInstallCancelToken::check(cancelToken);
        // Used only before state is assigned anew below; after that the pointer may no longer be
        // valid.
        const Item* current = state.itemFor(component);
        if (!current || !current->needsWork())
            continue;
        const QString label = OrvaneRuntimeComponents::label(component);
        state = state.copyWith({.activeComponent = component, .detail = QStringLiteral("Working on ") + label + QStringLiteral("…")});
        state = state.updateItem(component, [](const Item& item) {
            return item.copyWith({.status = S::running, .progress = 0.05});
        });
        report(state);

        const RuntimeComponentDriver& driver = RuntimeComponentDrivers::driverFor(component);
        // Each pass is one full attempt. Success breaks out, a failure throws, and a pause comes
        // round again, asking for the skip reason and calling install from the start.
        while (true) {
            // The outcome is only noted in the handlers and dealt with after them, because C++
            // does not allow co_await inside a catch block and a pause has to wait for the resume.
            std::exception_ptr failure;
            bool paused = false;
            try {
                RuntimeInstallCancelToken::check(cancelToken);
                // Handed to the driver as its way to report progress. It captures locals of this
                // coroutine by reference, so it must not be called once the attempt is over.
                RuntimeStepReport step = [&](double fraction, const QString& text) {
                    // Fractions outside the range are clamped, so 1.2 counts as 1.0. The item is
                    // updated before the overall progress, which is worked out from the items.
                    state = state.updateItem(component, [&](const Item& item) {
                        return item.copyWith({.status = S::running, .progress = std::clamp(fraction, 0.0, 1.0), .detail = text});
                    });
                    state = state.copyWith({.activeComponent = component, .overallProgress = State::overallProgressOf(state.items),
                                            .detail = text});
                    report(state);
                };
                std::optional<QString> skipped;
                if (driver.skipReason) {
                    auto asking = driver.skipReason();
                    skipped = co_await asking;
                }
                // Stands for a skipped component; after a real install it is replaced by what the
                // driver reads back, which may be none.
                std::optional<QString> version = RuntimeComponentDrivers::skippedVersion;
                if (!skipped) {
                    auto installing = driver.install(cancelToken, step);
                    co_await installing;
                    auto reading = driver.installedVersion();
                    version = co_await reading;
                }
                const QString readyText = skipped ? *skipped : driver.readyText;
                state = state.updateItem(component, [&](const Item& item) {
                    Item::Changes changes{.status = S::ready, .progress = 1.0, .detail = readyText};
                    // When no version could be read, the field is left out of the changes.
                    if (version)
                        changes.installedVersion = version;
                    return item.copyWith(changes);
                });
                state = state.copyWith({.overallProgress = State::overallProgressOf(state.items)});
                report(state);
                break;
            } catch (const RuntimeInstallPausedException&) {
                paused = true;
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                // The failed item is reported before the exception goes on, so the listener sees
                // the reason. Components later in the list are not attempted.
                const QString text = ErrorText::of(failure);
                state = state.updateItem(component, [&](const Item& item) {
                    return item.copyWith({.status = S::failed, .detail = text});
                });
                report(state);
                std::rethrow_exception(failure);
            }
            if (paused) {
                // Back to pending, as the work is not done; the component also stops being the
                // active one while the run waits.
                state = state.updateItem(component, [](const Item& item) {
                    return item.copyWith({.status = S::pending, .detail = QStringLiteral("Paused")});
                });
                state = state.copyWith({.detail = QStringLiteral("Paused — tap Resume to continue setup."), .clearActive = true});
                report(state);
                // Without a token there is nothing to wait on, and the next attempt follows
                // directly.
                if (cancelToken) {
                    auto waiting = cancelToken->awaitResume();
                    co_await waiting;
                }
                // The pause cleared the active component, so it is set again, and the item loses
                // its Paused text before the next attempt.
                state = state.copyWith({.activeComponent = component,
                                        .detail = QStringLiteral("Resuming ") + label + QStringLiteral("…")});
                state = state.updateItem(component, [](const Item& item) {
                    return item.copyWith({.status = S::running, .clearDetail = true});
                });
                report(state);
            }
        }
    }
    // Reached only when each component that needed work was installed or skipped, since a failure
    // would have left the function by now.
    state = state.copyWith({.overallProgress = 1.0, .detail = QStringLiteral("Setup complete."), .clearActive = true});
    report(state);
    // The finished state is already out, but the caller's await ends only after this warming.
    auto warmRg = BundledRipgrepHelper::warmResolvedExecutable();
    co_await warmRg;
}

// Changes no state object: a list already on show keeps its old item until the components are
// audited again. A failure of the driver goes to the caller.
QCoro::Task<void> OrvaneRuntimeBootstrapHelper::uninstallComponent(OrvaneRuntimeComponent component)
{
    auto removing = RuntimeComponentDrivers::driverFor(component).uninstall();
    co_await removing;
}

QCoro::Task<OrvaneRuntimeBootstrapState> OrvaneRuntimeBootstrapHelper::withDiskUsage(OrvaneRuntimeBootstrapState state)
{
    // Two levels of none: the outer one means sizeLimit passed, the inner one that the measurement
    // gave no size. The measurements all start in the loop below and run side by side.
    std::vector<QCoro::Task<std::optional<std::optional<qint64>>>> sizes;
    for (const Item& item : state.items) {
        auto measuring = OrvaneRuntimeDiskUsageHelper::componentBytes(item.component);
        sizes.push_back(withLimit(std::move(measuring), sizeLimit));
    }
    for (qsizetype i = 0; i < state.items.size(); ++i) {
        try {
            // Sizes and items share their index, so the item list must not be reordered or resized
            // between the two loops.
            const std::optional<std::optional<qint64>> bytes = co_await sizes[static_cast<size_t>(i)];
            // Only a real number is stored, so a result holding 2048 sets 2048 bytes. After a
            // timeout, a missing size or an exception the item stays as it was, and the loop goes
            // on with the next one.
            if (bytes && *bytes)
                state.items[i] = state.items[i].copyWith({.installedSizeBytes = **bytes});
        } catch (...) {
        }
    }
    co_return state;
}
