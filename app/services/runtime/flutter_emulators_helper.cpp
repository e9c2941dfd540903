// The virtual devices the user's Flutter SDK knows: Android virtual devices and the iOS Simulator.
#include "services/runtime/flutter_emulators_helper.h"

#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/logging/log_categories.h"
#include "infra/process/safe_process_helper.h"
#include "services/runtime/bundled_android_sdk_helper.h"
#include "services/runtime/flutter_process_helper.h"
#include "services/runtime/orvane_shell_environment_helper.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

// The Android emulators started here that have not exited yet.
QList<std::shared_ptr<OrvaneProcess>>& runningLaunches()
{
    static QList<std::shared_ptr<OrvaneProcess>> launches;
    return launches;
}

void keepUntilExit(const std::shared_ptr<OrvaneProcess>& process)
{
    if (process->hasExited())
        return;
    runningLaunches().append(process);
    OrvaneProcess* key = process.get();
    QObject::connect(process.get(), &OrvaneProcess::exited, QCoreApplication::instance(), [key] {
        // Let go from the event loop, not inside the process's own signal.
        GuardedScope::post(QCoreApplication::instance(), [key] {
            runningLaunches().removeIf([key](const std::shared_ptr<OrvaneProcess>& held) { return held.get() == key; });
        });
    });
}

struct FlutterRun {
    QString flutter;
    ProcessOptions options;
};

QCoro::Task<FlutterRun> flutterRun()
{
    auto resolving = FlutterProcessHelper::resolveFlutterPath();
    FlutterRun run;
    run.flutter = co_await resolving;
    auto environment = FlutterProcessHelper::processEnvironment();
    run.options.environment = co_await environment;
    co_return run;
}

// What a failed tool run said: its error output, else its standard output.
QString toolMessage(const ProcessResult& result)
{
    const QString error = result.standardError.trimmed();
    return error.isEmpty() ? result.standardOutput.trimmed() : error;
}

QString couldNotLaunch(const QString& id)
{
    return u"Could not launch "_s + id + u"."_s;
}

void reportEmulatorProgress(const FlutterEmulatorProgress& onProgress, double fraction, const QString& message)
{
    if (onProgress)
        onProgress(fraction, message);
}

// Error output collected while a launch is watched.
struct WatchedOutput {
    QByteArray bytes;
    bool watching = true;
};

} // namespace

QList<FlutterEmulatorInfo> FlutterEmulatorsHelper::parseFlutterEmulatorsListOutput(const QString& output)
{
    QList<FlutterEmulatorInfo> emulators;
    bool headerSeen = false;
    for (const QString& raw : output.split(u'\n')) {
        QString line = raw;
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        if (!headerSeen) {
            headerSeen = line.contains(u"Manufacturer"_s) && line.contains(u"Platform"_s);
            continue;
        }
        if (line.trimmed().isEmpty())
            continue;
        if (line.startsWith(u"To run"_s) || line.startsWith(u"To create"_s))
            break;
        QStringList parts = line.split(u"•"_s);
        if (parts.size() < 4)
            continue;
        for (QString& part : parts)
            part = part.trimmed();
        const QString platform = parts[3].toLower();
        if (platform != u"ios"_s && platform != u"android"_s)
            continue;
        emulators.append(FlutterEmulatorInfo{parts[0], parts[1], parts[2], platform});
    }
    return emulators;
}

QCoro::Task<QList<FlutterEmulatorInfo>> FlutterEmulatorsHelper::listEmulators()
{
    try {
        auto preparing = flutterRun();
        FlutterRun run = co_await preparing;
        auto listing = SafeProcessHelper::runWithTimeout(run.flutter, {u"emulators"_s}, listingLimit,
                                                         std::move(run.options));
        const ProcessResult result = co_await listing;
        if (result.exitCode != 0)
            co_return {};
        co_return parseFlutterEmulatorsListOutput(result.standardOutput);
    } catch (const std::exception& error) {
        qCWarning(lcPreview).noquote() << u"FlutterEmulatorsHelper.listEmulators: "_s + ErrorText::of(error);
    } catch (...) {
        qCWarning(lcPreview).noquote() << u"FlutterEmulatorsHelper.listEmulators: unknown error"_s;
    }
    co_return {};
}

bool FlutterEmulatorsHelper::isLaunchableId(const QString& id)
{
    static const QRegularExpression pattern(u"^[A-Za-z0-9_][A-Za-z0-9._-]*$"_s);
    return pattern.match(id).hasMatch();
}

QCoro::Task<FlutterEmulatorLaunchResult> FlutterEmulatorsHelper::launchEmulator(QString id, bool isIos)
{
    // The id comes from the tool's output: it becomes an argument (where a
    // leading "-" would read as an option) and, for Android, a file name.
    if (!isLaunchableId(id))
        co_return FlutterEmulatorLaunchResult{u"Could not launch "_s + id + u": not a valid emulator id."_s, false};
    if (isIos) {
        auto launching = launchViaFlutterCli(id);
        co_return co_await launching;
    }
    auto launching = launchAndroidAvd(id);
    co_return co_await launching;
}

QCoro::Task<FlutterEmulatorLaunchResult> FlutterEmulatorsHelper::launchViaFlutterCli(QString id)
{
    try {
        auto preparing = flutterRun();
        FlutterRun run = co_await preparing;
        auto launching = SafeProcessHelper::runWithTimeout(run.flutter, {u"emulators"_s, u"--launch"_s, id},
                                                           toolLaunchLimit, std::move(run.options));
        const ProcessResult result = co_await launching;
        if (result.exitCode == 0)
            co_return FlutterEmulatorLaunchResult{u"Launched "_s + id + u"."_s, true};
        const QString message = toolMessage(result);
        co_return FlutterEmulatorLaunchResult{message.isEmpty() ? couldNotLaunch(id) : message, false};
    } catch (const std::exception& error) {
        const QString text = ErrorText::of(error);
        qCWarning(lcPreview).noquote() << u"FlutterEmulatorsHelper.launchEmulator: "_s + text;
        co_return FlutterEmulatorLaunchResult{text, false};
    } catch (...) {
        qCWarning(lcPreview).noquote() << u"FlutterEmulatorsHelper.launchEmulator: unknown error"_s;
        co_return FlutterEmulatorLaunchResult{u"unknown error"_s, false};
    }
}

QCoro::Task<FlutterEmulatorLaunchResult> FlutterEmulatorsHelper::launchAndroidAvd(QString id)
{
    try {
        auto resolving = BundledAndroidSdkHelper::resolveSdkRootForAvd(id);
        const AndroidSdkLookup lookup = co_await resolving;
        if (!lookup.sdkRoot)
            co_return FlutterEmulatorLaunchResult{lookup.error.value_or(couldNotLaunch(id)), false};
        const QString root = *lookup.sdkRoot;
        const std::optional<QString> emulator = BundledAndroidSdkHelper::emulatorBinaryForSdk(root);
        if (!emulator)
            co_return FlutterEmulatorLaunchResult{
                u"Android emulator tools were not found. Download the Android SDK, then try again."_s, false};
        auto environmentFor = FlutterProcessHelper::processEnvironment();
        ProcessEnvironment environment = co_await environmentFor;
        environment.insert(u"ANDROID_HOME"_s, root);
        environment.insert(u"ANDROID_SDK_ROOT"_s, root);
        environment = OrvaneShellEnvironmentHelper::withPathPrefix(
            std::move(environment), {root + u"/emulator"_s, root + u"/platform-tools"_s});
        ProcessOptions options;
        options.environment = std::move(environment);
        options.workingDirectory = root + u"/emulator"_s;
        auto starting = SafeProcessHelper::start(*emulator, {u"-avd"_s, id}, std::move(options));
        const std::shared_ptr<OrvaneProcess> process = co_await starting;
        auto closing = process->closeStdin();
        co_await closing;
        keepUntilExit(process);

        auto output = std::make_shared<WatchedOutput>();
        process->standardOutput().listen(nullptr, [](const QByteArray&) {});
        process->standardError().listen(nullptr, [output](const QByteArray& chunk) {
            if (output->watching)
                output->bytes += chunk;
        });
        auto watching = process->exitCodeWithin(androidLaunchWatch);
        const std::optional<int> exitCode = co_await watching;
        output->watching = false;
        const QString collected = QString::fromUtf8(output->bytes);

        if (collected.contains(u"Running multiple emulators with the same AVD"_s))
            co_return FlutterEmulatorLaunchResult{u"Emulator is already running."_s, true};
        if (!exitCode)
            co_return FlutterEmulatorLaunchResult{u"Launched "_s + id + u"."_s, true};
        co_return FlutterEmulatorLaunchResult{friendlyAndroidLaunchError(id, collected), false};
    } catch (const std::exception& error) {
        const QString text = ErrorText::of(error);
        qCWarning(lcPreview).noquote() << u"FlutterEmulatorsHelper.launchEmulator: "_s + text;
        co_return FlutterEmulatorLaunchResult{text, false};
    } catch (...) {
        qCWarning(lcPreview).noquote() << u"FlutterEmulatorsHelper.launchEmulator: unknown error"_s;
        co_return FlutterEmulatorLaunchResult{u"unknown error"_s, false};
    }
}

QString FlutterEmulatorsHelper::friendlyAndroidLaunchError(const QString& id, const QString& output)
{
    const QString text = output.trimmed();
    if (text.contains(u"Cannot find AVD system path"_s) || text.contains(u"PANIC: Cannot find AVD"_s))
        return u"Could not find the system image for "_s + id
            + u". Install it in Android Studio, or create a Orvane emulator instead."_s;
    const QString firstLine = text.section(u'\n', 0, 0).trimmed();
    return firstLine.isEmpty() ? couldNotLaunch(id) : firstLine;
}

QString FlutterEmulatorsHelper::resolveCreateName(const QList<FlutterEmulatorInfo>& existing)
{
    QSet<QString> taken;
    for (const FlutterEmulatorInfo& emulator : existing)
        taken.insert(emulator.id);
    if (!taken.contains(createBaseName))
        return createBaseName;
    for (int number = 2; number <= 99; ++number) {
        const QString candidate = createBaseName + u'_' + QString::number(number);
        if (!taken.contains(candidate))
            return candidate;
    }
    return createBaseName + u'_' + QString::number(AppClock::instance().nowUtc().toMSecsSinceEpoch());
}

QCoro::Task<FlutterEmulatorCreateResult> FlutterEmulatorsHelper::createDefaultAndroidEmulator(
    FlutterEmulatorProgress onProgress)
{
    try {
        if (BundledAndroidSdkHelper::isAvailable()) {
            auto completing = BundledAndroidSdkHelper::ensureEmulatorPackages(
                [onProgress](double fraction, const QString& message) {
                    reportEmulatorProgress(onProgress, fraction * 0.85,
                                           message.isEmpty() ? u"Downloading emulator system image…"_s : message);
                });
            co_await completing;
        }
        auto listingBefore = listEmulators();
        const QList<FlutterEmulatorInfo> before = co_await listingBefore;
        QSet<QString> knownIds;
        for (const FlutterEmulatorInfo& emulator : before)
            knownIds.insert(emulator.id);
        const QString name = resolveCreateName(before);

        reportEmulatorProgress(onProgress, 0.9, u"Creating emulator…"_s);
        auto preparing = flutterRun();
        FlutterRun run = co_await preparing;
        auto creating = SafeProcessHelper::runWithTimeout(
            run.flutter, {u"emulators"_s, u"--create"_s, u"--name"_s, name}, createLimit, std::move(run.options));
        const ProcessResult result = co_await creating;
        if (result.exitCode != 0) {
            QString message = toolMessage(result);
            if (message.contains(u"Unable to find any emulator sources"_s))
                message = u"Android system image is still installing or missing. Wait for the download to finish, "
                          u"then try again."_s;
            co_return FlutterEmulatorCreateResult{
                std::nullopt, message.isEmpty() ? u"Could not create an Android emulator."_s : message, false};
        }

        reportEmulatorProgress(onProgress, 0.95, u"Starting emulator…"_s);
        auto listingAfter = listEmulators();
        const QList<FlutterEmulatorInfo> after = co_await listingAfter;
        std::optional<QString> created;
        for (const FlutterEmulatorInfo& emulator : after) {
            if (!knownIds.contains(emulator.id)) {
                created = emulator.id;
                break;
            }
        }
        if (!created)
            for (const FlutterEmulatorInfo& emulator : after)
                if (emulator.id == name)
                    created = emulator.id;
        reportEmulatorProgress(onProgress, 1.0, u"Done"_s);
        co_return FlutterEmulatorCreateResult{created.value_or(name), u"Android emulator created."_s, true};
    } catch (const std::exception& error) {
        const QString text = ErrorText::of(error);
        qCWarning(lcPreview).noquote() << u"FlutterEmulatorsHelper.createDefaultAndroidEmulator: "_s + text;
        co_return FlutterEmulatorCreateResult{std::nullopt, text, false};
    } catch (...) {
        qCWarning(lcPreview).noquote() << u"FlutterEmulatorsHelper.createDefaultAndroidEmulator: unknown error"_s;
        co_return FlutterEmulatorCreateResult{std::nullopt, u"unknown error"_s, false};
    }
}

QList<std::shared_ptr<OrvaneProcess>> FlutterEmulatorsHelper::Testing::runningLaunches()
{
    return ::runningLaunches();
}
