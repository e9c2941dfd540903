/*
 * Maps each toolchain component to a set of callables that audit, install, remove and describe it,
 * most of them thin adapters over that component's helper. The table is built on first use and
 * driverFor hands out references into it. Install steps receive the run's cancel token and a
 * report function; recordsTo turns a helper's progress into the fraction and text that the report
 * expects. Where a component cannot be set up under the present conditions, its audit or its
 * skipReason says so, and the run need not fail.
 */
#include "services/runtime/runtime_component_drivers.h"

#include "services/runtime/bundled_android_sdk_helper.h"
#include "services/runtime/bundled_cursor_sidecar_helper.h"
#include "services/runtime/bundled_flutter_sdk_helper.h"
#include "services/runtime/bundled_gcloud_helper.h"
#include "services/runtime/bundled_git_helper.h"
#include "services/runtime/bundled_nextjs_helper.h"
#include "services/runtime/bundled_node_helper.h"
#include "services/runtime/bundled_ripgrep_helper.h"
#include "services/runtime/bundled_threejs_helper.h"
#include "services/runtime/firebase_cli_helper.h"
#include "services/runtime/managed_tool_installer.h"
#include "infra/async/keyed_serial_queue.h"
#include "infra/settings/app_settings.h"

#include <QHash>

// Stands in the version field of an audit that skips its component. ensureAndroidSdkInBackground
// compares against it, so a skipping audit has to return exactly this value.
const QString RuntimeComponentDrivers::skippedVersion = QStringLiteral("skipped");
const QString RuntimeComponentDrivers::androidWithoutJavaDetail =
    QStringLiteral("Skipped — install a JDK for Android device builds");
const QString RuntimeComponentDrivers::androidNotConfiguredDetail =
    QStringLiteral("Skipped — no Android repository address is configured");
const QString RuntimeComponentDrivers::androidOfflineDetail =
    QStringLiteral("Skipped — the program is offline; the Android SDK is not downloaded");
const QString RuntimeComponentDrivers::doctorWithoutFlutterDetail = QStringLiteral("Skipped — Flutter SDK missing");
const QString RuntimeComponentDrivers::threeOfflineDetail =
    QStringLiteral("Skipped — the program is offline; Three.js is not downloaded");

namespace {

using C = OrvaneRuntimeComponent;

// Adapts a step's report to the callback the helpers take. The report is copied into the callback,
// which can outlive this call, and it is called without a test, so it must hold a function.
RuntimeProgressCallback recordsTo(RuntimeStepReport report)
{
    return [report](const RuntimeInstallProgress& progress) { report(progress.fraction(), progress.detailLabel()); };
}

// Builds an audit from two readers. They run one after the other, the version first, and are
// copied into the returned function, so the audit can be repeated and reads the current state each
// time. The detail text stays empty.
template <class VersionFn, class NeedsFn>
std::function<QCoro::Task<RuntimeComponentAudit>()> auditOf(VersionFn version, NeedsFn needs)
{
    return [version, needs]() -> QCoro::Task<RuntimeComponentAudit> {
        auto reading = version();
        RuntimeComponentAudit audit;
        audit.installedVersion = co_await reading;
        auto checking = needs();
        audit.needsWork = co_await checking;
        co_return audit;
    };
}

QCoro::Task<void> nothing()
{
    co_return;
}

// Takes the task by value, so it lives in this coroutine's frame until it has answered. It turns
// "is available" into the "needs work" that auditOf expects.
QCoro::Task<bool> negate(QCoro::Task<bool> task)
{
    co_return !(co_await task);
}

// The Flutter SDK's step: nothing to do when a usable SDK is found, else the
// pinned release in place of whatever is there.
QCoro::Task<void> ensureFlutterStep(std::shared_ptr<RuntimeInstallCancelToken> token, RuntimeStepReport report)
{
    // Looked at again here and not taken from the audit, so the step also holds when it is called
    // on its own.
    auto checking = BundledFlutterSdkHelper::needsSetup();
    if (!co_await checking) {
        // Reports 1.0 although nothing ran, so the progress of this step still reaches its end.
        report(1.0, QStringLiteral("Flutter SDK up to date"));
        co_return;
    }
    const QString pin = BundledFlutterSdkHelper::requiredPinVersion().trimmed();
    // An empty pin leaves out this message only; the install below goes ahead either way.
    if (!pin.isEmpty())
        report(0.02, QStringLiteral("Replacing Flutter SDK with v") + pin + QStringLiteral("…"));
    auto installing = BundledFlutterSdkHelper::ensureInstalled(token, recordsTo(report));
    co_await installing;
}

// Fills a complete table, one entry for each of the thirteen components. skipReason and reinstall
// are set just for the components that have such a step and are otherwise left at their default.
QHash<C, RuntimeComponentDriver> defaults()
{
    QHash<C, RuntimeComponentDriver> drivers;
    // The steps that install into a folder of their own queue there, one at a
    // time; the queue lasts as long as the steps do.
    const auto installs = std::make_shared<KeyedSerialQueue>();

    RuntimeComponentDriver node;
    node.audit = auditOf([] { return BundledNodeHelper::installedVersion(); }, [] { return BundledNodeHelper::needsSetup(); });
    node.install = [](std::shared_ptr<RuntimeInstallCancelToken> token, RuntimeStepReport report) {
        return BundledNodeHelper::ensureInstalled({}, token, recordsTo(report));
    };
    node.installedVersion = [] { return BundledNodeHelper::installedVersion(); };
    node.uninstall = [] { return BundledNodeHelper::clearManagedRuntime(); };
    // A reinstall receives no cancel token, so the helper gets a null one. The same holds for
    // ripgrep and Flutter below.
    node.reinstall = [](RuntimeStepReport report) { return BundledNodeHelper::installManagedCopy({}, nullptr, recordsTo(report)); };
    node.readyText = QStringLiteral("Node.js ready");
    drivers.insert(C::nodeJs, node);

    RuntimeComponentDriver npm;
    npm.audit = auditOf([] { return BundledNodeHelper::installedNpmVersion(); },
                        [] { return negate(BundledNodeHelper::isNpmAvailable()); });
    // Installs nothing: npm comes with Node.js, so the step merely confirms that it is there.
    // Throwing makes the run fail instead of marking npm as ready.
    npm.install = [](std::shared_ptr<RuntimeInstallCancelToken>, RuntimeStepReport) -> QCoro::Task<void> {
        auto available = BundledNodeHelper::isNpmAvailable();
        if (!co_await available)
            throw RuntimeInstallException(QStringLiteral("npm is not available. Reinstall Node.js from Orvane setup."));
    };
    npm.installedVersion = [] { return BundledNodeHelper::installedNpmVersion(); };
    // There is no separate npm copy to remove, but the callable is still set, so it can be awaited
    // like the others.
    npm.uninstall = [] { return nothing(); };
    npm.readyText = QStringLiteral("npm ready (AI assistant)");
    drivers.insert(C::npm, npm);

    RuntimeComponentDriver npx;
    npx.audit = auditOf([] { return BundledNodeHelper::installedNpxVersion(); },
                        [] { return negate(BundledNodeHelper::isNpxAvailable()); });
    // Like npm, npx comes with Node.js and is only checked here.
    npx.install = [](std::shared_ptr<RuntimeInstallCancelToken>, RuntimeStepReport) -> QCoro::Task<void> {
        auto available = BundledNodeHelper::isNpxAvailable();
        if (!co_await available)
            throw RuntimeInstallException(QStringLiteral("npx is not available."));
    };
    npx.installedVersion = [] { return BundledNodeHelper::installedNpxVersion(); };
    npx.uninstall = [] { return nothing(); };
    npx.readyText = QStringLiteral("npx ready");
    drivers.insert(C::npx, npx);

    RuntimeComponentDriver rg;
    rg.audit = auditOf([] { return BundledRipgrepHelper::installedVersion(); }, [] { return BundledRipgrepHelper::needsSetup(); });
    rg.install = [](std::shared_ptr<RuntimeInstallCancelToken> token, RuntimeStepReport report) {
        return BundledRipgrepHelper::ensureInstalled(token, recordsTo(report));
    };
    rg.installedVersion = [] { return BundledRipgrepHelper::installedVersion(); };
    rg.uninstall = [] { return BundledRipgrepHelper::clearManagedRuntime(); };
    // The warm-up waits until the new copy is in place, so it works on that copy and not on the
    // one being replaced. If the install throws, it is not reached.
    rg.reinstall = [](RuntimeStepReport report) -> QCoro::Task<void> {
        auto installing = BundledRipgrepHelper::installManagedCopy(nullptr, recordsTo(report));
        co_await installing;
        auto warming = BundledRipgrepHelper::warmResolvedExecutable();
        co_await warming;
    };
    rg.readyText = QStringLiteral("Ripgrep ready");
    drivers.insert(C::ripgrep, rg);

    RuntimeComponentDriver git;
    git.audit = auditOf([] { return BundledGitHelper::installedVersion(); }, [] { return BundledGitHelper::needsSetup(); });
    // The helper takes neither token nor report, so this step passes on no progress of its own.
    git.install = [](std::shared_ptr<RuntimeInstallCancelToken>, RuntimeStepReport) { return BundledGitHelper::ensureInstalled(); };
    git.installedVersion = [] { return BundledGitHelper::installedVersion(); };
    git.uninstall = [] { return BundledGitHelper::clearManagedRuntime(); };
    // The same call as the install step: Git has no separate way to put a fresh copy in place.
    git.reinstall = [](RuntimeStepReport) { return BundledGitHelper::ensureInstalled(); };
    git.readyText = QStringLiteral("Git ready");
    drivers.insert(C::git, git);

    RuntimeComponentDriver next;
    // This helper answers directly instead of through a task, so the two values are wrapped in a
    // coroutine to fit the driver. Three.js below is built the same way.
    next.audit = []() -> QCoro::Task<RuntimeComponentAudit> {
        co_return RuntimeComponentAudit{BundledNextJsHelper::installedVersion(), BundledNextJsHelper::needsSetup(), {}};
    };
    // Captures the shared pointer by value: each copy of this callable keeps the queue alive, even
    // after defaults() has returned or the table has been rebuilt.
    next.install = [installs](std::shared_ptr<RuntimeInstallCancelToken> token, RuntimeStepReport report) {
        return BundledNextJsHelper::ensureInstalled(*installs, token, recordsTo(report));
    };
    next.installedVersion = []() -> QCoro::Task<std::optional<QString>> { co_return BundledNextJsHelper::installedVersion(); };
    next.uninstall = [] { return BundledNextJsHelper::clearManagedRuntime(); };
    next.readyText = QStringLiteral("Next.js ready");
    drivers.insert(C::nextJs, next);

    RuntimeComponentDriver three;
    three.audit = []() -> QCoro::Task<RuntimeComponentAudit> {
        co_return RuntimeComponentAudit{BundledThreeJsHelper::installedVersion(), BundledThreeJsHelper::needsSetup(), {}};
    };
    // Offline the tarball is not fetched: previews then load no Three.js
    // until the package is there.
    three.skipReason = []() -> QCoro::Task<std::optional<QString>> {
        // Read at each call, so a change of the offline setting counts from the next question on.
        // The audit does not look at it and can still report that work is needed.
        if (AppSettings::instance().downloadsOffline())
            co_return RuntimeComponentDrivers::threeOfflineDetail;
        co_return std::nullopt;
    };
    // Uses the same queue object as the Next.js step, so both helpers queue their installs in one
    // place.
    three.install = [installs](std::shared_ptr<RuntimeInstallCancelToken> token, RuntimeStepReport report) {
        return BundledThreeJsHelper::ensureInstalled(*installs, token, recordsTo(report));
    };
    three.installedVersion = []() -> QCoro::Task<std::optional<QString>> {
        co_return BundledThreeJsHelper::installedVersion();
    };
    three.uninstall = [] { return BundledThreeJsHelper::clearManagedRuntime(); };
    three.readyText = QStringLiteral("Three.js ready");
    drivers.insert(C::threeJs, three);

    RuntimeComponentDriver flutter;
    flutter.audit = auditOf([] { return BundledFlutterSdkHelper::installedVersion(); },
                            [] { return BundledFlutterSdkHelper::needsSetup(); });
    // Both arguments are moved into the coroutine's own parameters, so they last as long as the
    // step does.
    flutter.install = [](std::shared_ptr<RuntimeInstallCancelToken> token, RuntimeStepReport report) {
        return ensureFlutterStep(std::move(token), std::move(report));
    };
    flutter.installedVersion = [] { return BundledFlutterSdkHelper::installedVersion(); };
    flutter.uninstall = [] { return BundledFlutterSdkHelper::clearManagedRuntime(); };
    // Calls the replacement directly, without the needsSetup check of the install step, so a
    // usable SDK is replaced as well.
    flutter.reinstall = [](RuntimeStepReport report) -> QCoro::Task<void> {
        auto replacing = BundledFlutterSdkHelper::replacePinnedRuntime(nullptr, recordsTo(report));
        co_await replacing;
    };
    flutter.readyText = QStringLiteral("Flutter SDK ready");
    drivers.insert(C::flutterSdk, flutter);

    RuntimeComponentDriver doctor;
    // The doctor has no version of its own, so the audit shows that of the SDK it examines.
    // Whether work is needed comes from a check of its own.
    doctor.audit = auditOf([] { return BundledFlutterSdkHelper::installedVersion(); },
                           [] { return BundledFlutterSdkHelper::needsDoctorSetup(); });
    // The doctor needs the SDK, which the step before it installs: without
    // one it is skipped rather than failed.
    doctor.skipReason = []() -> QCoro::Task<std::optional<QString>> {
        auto probing = BundledFlutterSdkHelper::isAvailable();
        if (co_await probing)
            co_return std::nullopt;
        co_return RuntimeComponentDrivers::doctorWithoutFlutterDetail;
    };
    doctor.install = [](std::shared_ptr<RuntimeInstallCancelToken> token, RuntimeStepReport report) -> QCoro::Task<void> {
        // Asked again at install time, because the SDK step may have run since the audit and
        // changed the answer.
        auto checking = BundledFlutterSdkHelper::needsDoctorSetup();
        if (!co_await checking)
            co_return;
        // The helper passes a bare fraction, so the text for the report is added here.
        auto doctoring = BundledFlutterSdkHelper::runDoctorAndRepair(
            token, [report](double fraction) { report(fraction, QStringLiteral("Running flutter doctor…")); });
        co_await doctoring;
    };
    doctor.installedVersion = [] { return BundledFlutterSdkHelper::installedVersion(); };
    // The doctor leaves nothing of its own to remove; the SDK belongs to the Flutter driver.
    doctor.uninstall = [] { return nothing(); };
    doctor.readyText = QStringLiteral("Flutter doctor complete");
    drivers.insert(C::flutterDoctor, doctor);

    RuntimeComponentDriver gcloud;
    gcloud.audit = auditOf([] { return BundledGcloudHelper::installedVersion(); }, [] { return BundledGcloudHelper::needsSetup(); });
    // The helper's first argument stays at its default, and the token and progress go through as
    // for Node.js.
    gcloud.install = [](std::shared_ptr<RuntimeInstallCancelToken> token, RuntimeStepReport report) {
        return BundledGcloudHelper::ensureInstalled({}, token, recordsTo(report));
    };
    gcloud.installedVersion = [] { return BundledGcloudHelper::installedVersion(); };
    gcloud.uninstall = [] { return BundledGcloudHelper::clearManagedRuntime(); };
    gcloud.readyText = QStringLiteral("Cloud tools ready");
    drivers.insert(C::gcloudSdk, gcloud);

    // The Firebase command line with FlutterFire: an installed CLI, else the
    // managed copy pinned by the committed lockfile.
    RuntimeComponentDriver firebase;
    firebase.audit = auditOf([] { return FirebaseCliHelper::installedVersion(); }, [] { return FirebaseCliHelper::needsSetup(); });
    // The helper takes just a progress callback, so the token has no place to go. The report is
    // tested before use, so this step also works with an empty one.
    firebase.install = [](std::shared_ptr<RuntimeInstallCancelToken>, RuntimeStepReport report) {
        return FirebaseCliHelper::ensureToolingInstalled([report](double fraction) {
            if (report)
                report(fraction, QStringLiteral("Installing Firebase tooling…"));
        });
    };
    firebase.installedVersion = [] { return FirebaseCliHelper::installedVersion(); };
    // The helper clears its tooling first, and then the whole managed folder is removed. If the
    // clearing throws, the folder stays.
    firebase.uninstall = []() -> QCoro::Task<void> {
        auto clearing = FirebaseCliHelper::clearManagedTooling();
        co_await clearing;
        ManagedToolInstaller::removeTree(FirebaseCliHelper::managedToolsRoot());
    };
    firebase.readyText = QStringLiteral("Firebase CLI ready");
    drivers.insert(C::firebaseCli, firebase);

    RuntimeComponentDriver sidecar;
    sidecar.audit = auditOf([] { return BundledCursorSidecarHelper::installedVersion(); },
                            [] { return BundledCursorSidecarHelper::needsSetup(); });
    sidecar.install = [](std::shared_ptr<RuntimeInstallCancelToken> token, RuntimeStepReport report) {
        // This helper takes the progress callback first and the token second, the reverse of the
        // other helpers.
        return BundledCursorSidecarHelper::ensureInstalled(recordsTo(report), token);
    };
    sidecar.installedVersion = [] { return BundledCursorSidecarHelper::installedVersion(); };
    sidecar.uninstall = [] { return BundledCursorSidecarHelper::clearManagedRuntime(); };
    sidecar.readyText = QStringLiteral("AI assistant ready");
    drivers.insert(C::cursorSidecar, sidecar);

    // Without a Java runtime, without a repository to fetch its tools from,
    // or offline, the SDK is not installed: ready and skipped, so setup never
    // waits on it (web previews do not need it).
    RuntimeComponentDriver android;
    // The order of the tests decides the answer. An SDK that is present wins, so a missing Java
    // runtime or the offline setting does not hide it. After that the first obstacle supplies the
    // detail: without Java and offline at once, the text asks for a JDK.
    android.audit = []() -> QCoro::Task<RuntimeComponentAudit> {
        if (BundledAndroidSdkHelper::isAvailable())
            co_return RuntimeComponentAudit{BundledAndroidSdkHelper::installedVersion(), false, {}};
        auto probing = BundledAndroidSdkHelper::isJavaAvailable();
        if (!co_await probing)
            co_return RuntimeComponentAudit{RuntimeComponentDrivers::skippedVersion, false,
                                            RuntimeComponentDrivers::androidWithoutJavaDetail};
        if (!BundledAndroidSdkHelper::isDownloadConfigured())
            co_return RuntimeComponentAudit{RuntimeComponentDrivers::skippedVersion, false,
                                            RuntimeComponentDrivers::androidNotConfiguredDetail};
        if (AppSettings::instance().downloadsOffline())
            co_return RuntimeComponentAudit{RuntimeComponentDrivers::skippedVersion, false,
                                            RuntimeComponentDrivers::androidOfflineDetail};
        // The one path that asks for work: no usable SDK, but Java, a configured repository and
        // downloads are all there.
        co_return RuntimeComponentAudit{BundledAndroidSdkHelper::installedVersion(), true, {}};
    };
    android.install = [](std::shared_ptr<RuntimeInstallCancelToken> token, RuntimeStepReport report) {
        // The report goes through without recordsTo, because this helper takes the step's own
        // report type.
        return BundledAndroidSdkHelper::ensureInstalled(token, report);
    };
    android.installedVersion = []() -> QCoro::Task<std::optional<QString>> {
        co_return BundledAndroidSdkHelper::installedVersion();
    };
    android.uninstall = [] { return BundledAndroidSdkHelper::clearManagedRuntime(); };
    android.readyText = QStringLiteral("Android SDK ready");
    drivers.insert(C::androidSdk, android);
    return drivers;
}

// The first call builds the table and later calls share it. It is returned as changeable, since
// the two test functions below write to it.
QHash<C, RuntimeComponentDriver>& table()
{
    static QHash<C, RuntimeComponentDriver> drivers = defaults();
    return drivers;
}

} // namespace

// The reference points into the table, so it must not be kept across setDriverForTesting or
// resetForTesting, which can move or replace the entries. defaults() covers every component, so
// the lookup finds an existing entry.
const RuntimeComponentDriver& RuntimeComponentDrivers::driverFor(OrvaneRuntimeComponent component)
{
    return table()[component];
}

// Replaces the whole driver, so a callable that the test leaves unset is not filled in from the
// default one.
void RuntimeComponentDrivers::setDriverForTesting(OrvaneRuntimeComponent component, RuntimeComponentDriver driver)
{
    table().insert(component, std::move(driver));
}

void RuntimeComponentDrivers::resetForTesting()
{
    // Builds everything anew, which drops all test drivers and gives the install steps a fresh
    // queue. Steps still running keep the old queue through their own copy of the pointer.
    table() = defaults();
}
