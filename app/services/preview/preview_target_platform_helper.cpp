// The preview targets and which of them can run here.
#include "services/preview/preview_target_platform_helper.h"

#include "infra/process/safe_process_helper.h"

#include <QStandardPaths>

namespace {

// Looks only in the given folders and stops at the first program found, so the order of names does
// not affect the answer.
bool anyFound(const QStringList& programs, const QStringList& searchPath)
{
    for (const QString& program : programs)
        if (!QStandardPaths::findExecutable(program, searchPath).isEmpty())
            return true;
    return false;
}

} // namespace

InstalledBrowsers PreviewTargetPlatformHelper::installedBrowsers(const QStringList& searchPath)
{
    // An empty list would make findExecutable search the PATH.
    if (searchPath.isEmpty())
        return {};
    InstalledBrowsers browsers;
    // A Chromium build alone also sets the chrome flag.
    browsers.chrome = anyFound({QStringLiteral("google-chrome"), QStringLiteral("google-chrome-stable"),
                                QStringLiteral("chromium"), QStringLiteral("chromium-browser")},
                               searchPath);
    browsers.firefox = anyFound({QStringLiteral("firefox"), QStringLiteral("firefox-esr")}, searchPath);
    return browsers;
}

// On macOS the `browsers` argument is ignored. Elsewhere the order matters: webPreviewTarget falls
// back to the first entry, so chrome is preferred over firefox when both are found.
QList<PreviewTargetPlatform> PreviewTargetPlatformHelper::webPreviewTargets(bool macOS, InstalledBrowsers browsers)
{
    if (macOS)
        return {PreviewTargetPlatform::chrome, PreviewTargetPlatform::safari};
    QList<PreviewTargetPlatform> targets;
    if (browsers.chrome)
        targets << PreviewTargetPlatform::chrome;
    if (browsers.firefox)
        targets << PreviewTargetPlatform::firefox;
    // Keeps the list from ever being empty, so there is a target to show even when no browser was
    // found.
    if (targets.isEmpty())
        targets << PreviewTargetPlatform::chrome;
    return targets;
}

const QList<PreviewTargetPlatform>& PreviewTargetPlatformHelper::webPreviewTargets()
{
#ifdef Q_OS_MACOS
    constexpr bool macOS = true;
#else
    constexpr bool macOS = false;
#endif
    // Initialised on the first call and kept for the life of the program, which is why a reference
    // can be returned. A browser installed later is not noticed until a restart. An unset PATH
    // splits into an empty list, which finds no browsers and, outside macOS, leaves chrome alone.
    static const QList<PreviewTargetPlatform> targets = webPreviewTargets(
        macOS, installedBrowsers(qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts)));
    return targets;
}

// The choice is normalised before it is compared: edge turns into chrome, and if only firefox is
// offered the result is firefox. Safari chosen where chrome and firefox are offered gives chrome.
PreviewTargetPlatform PreviewTargetPlatformHelper::webPreviewTarget(PreviewTargetPlatform chosen,
                                                                    const QList<PreviewTargetPlatform>& offered)
{
    const PreviewTargetPlatform target = normalizeWebPreviewPlatform(chosen);
    // An empty offer returns the normalised target, because first() must not be called on an empty
    // list.
    if (offered.contains(target) || offered.isEmpty())
        return target;
    return offered.first();
}

QString PreviewTargetPlatformHelper::displayName(PreviewTargetPlatform target)
{
    switch (target) {
    case PreviewTargetPlatform::chrome:
        return QStringLiteral("Chrome");
    case PreviewTargetPlatform::safari:
        return QStringLiteral("Safari");
    case PreviewTargetPlatform::edge:
        return QStringLiteral("Edge");
    case PreviewTargetPlatform::macos:
        return QStringLiteral("macOS");
    case PreviewTargetPlatform::ios:
        return QStringLiteral("iOS");
    case PreviewTargetPlatform::android:
        return QStringLiteral("Android");
    case PreviewTargetPlatform::windows:
        return QStringLiteral("Windows");
    case PreviewTargetPlatform::firefox:
        return QStringLiteral("Firefox");
    }
    return {};
}

// For browsers this says nothing about whether one is installed; that is the work of
// installedBrowsers. A target added to the enum without a case here would count as available
// through the default.
PreviewTargetAvailability PreviewTargetPlatformHelper::availability(PreviewTargetPlatform target, bool xcodeInstalled)
{
    switch (target) {
    case PreviewTargetPlatform::macos:
    case PreviewTargetPlatform::ios:
        return xcodeInstalled ? PreviewTargetAvailability::available : PreviewTargetAvailability::requiresXcode;
    case PreviewTargetPlatform::android:
    case PreviewTargetPlatform::windows:
        return PreviewTargetAvailability::comingSoon;
    default:
        return PreviewTargetAvailability::available;
    }
}

// Does not know whether Xcode is present, so macos and ios get their text even when availability()
// would report them as available. Check availability first; browsers give an empty string.
QString PreviewTargetPlatformHelper::blockedSelectionMessage(PreviewTargetPlatform target)
{
    switch (target) {
    case PreviewTargetPlatform::macos:
    case PreviewTargetPlatform::ios:
        return QStringLiteral("Install Xcode from the Mac App Store to preview on macOS and iOS.");
    case PreviewTargetPlatform::android:
    case PreviewTargetPlatform::windows:
        return displayName(target) + QStringLiteral(" preview is coming soon.");
    default:
        return {};
    }
}

// Takes its answer from availability(), so the subtitle and the ability to select a target cannot
// disagree.
QString PreviewTargetPlatformHelper::menuSubtitle(PreviewTargetPlatform target, bool xcodeInstalled)
{
    switch (availability(target, xcodeInstalled)) {
    case PreviewTargetAvailability::comingSoon:
        return QStringLiteral("Coming soon");
    case PreviewTargetAvailability::requiresXcode:
        return QStringLiteral("Install Xcode");
    case PreviewTargetAvailability::available:
        break;
    }
    return {};
}

// Builds on displayName, so a renamed browser changes here too; safari gives "Safari (web)",
// android stays "Android".
QString PreviewTargetPlatformHelper::flutterBrowserMenuLabel(PreviewTargetPlatform target)
{
    switch (target) {
    case PreviewTargetPlatform::chrome:
    case PreviewTargetPlatform::edge:
    case PreviewTargetPlatform::safari:
    case PreviewTargetPlatform::firefox:
        return displayName(target) + QStringLiteral(" (web)");
    default:
        return displayName(target);
    }
}

const QString PreviewTargetPlatformHelper::xcodeMacAppStoreUri =
    QStringLiteral("https://apps.apple.com/app/xcode/id497799835");

// Both conditions are needed: exit code 0 with nothing but whitespace printed still means not
// installed.
bool PreviewTargetPlatformHelper::xcodeSelectAnswerMeansInstalled(int exitCode, const QString& standardOutput)
{
    return exitCode == 0 && !standardOutput.trimmed().isEmpty();
}

bool PreviewTargetPlatformHelper::xcodeRunsHere()
{
#ifdef Q_OS_MACOS
    return true;
#else
    return false;
#endif
}

QCoro::Task<bool> PreviewTargetPlatformHelper::isXcodeInstalled()
{
#ifdef Q_OS_MACOS
    // Through the process layer, with a time limit like every child.
    try {
        auto asking = SafeProcessHelper::runWithTimeout(QStringLiteral("xcode-select"), {QStringLiteral("-p")},
                                                        std::chrono::seconds(20));
        const ProcessResult result = co_await asking;
        co_return xcodeSelectAnswerMeansInstalled(result.exitCode, result.standardOutput);
    } catch (...) {
        // An exception is answered like a missing Xcode, so callers cannot tell the two apart and
        // need no handler of their own for it.
        co_return false;
    }
#else
    // Xcode exists only on macOS: nothing to ask here.
    co_return false;
#endif
}

// The rule canStart applies to Flutter projects: edge, windows and firefox collapse to chrome, as
// would a newly added target through the default.
PreviewTargetPlatform PreviewTargetPlatformHelper::normalizePlatform(PreviewTargetPlatform target)
{
    switch (target) {
    case PreviewTargetPlatform::chrome:
    case PreviewTargetPlatform::safari:
    case PreviewTargetPlatform::macos:
    case PreviewTargetPlatform::ios:
    case PreviewTargetPlatform::android:
        return target;
    default:
        return PreviewTargetPlatform::chrome;
    }
}

// The stricter rule for web projects: only safari and firefox survive, so even macos or android
// becomes chrome. The two rules differ on firefox, which normalizePlatform turns into chrome and
// this one keeps, so they are not interchangeable. Applying it twice changes nothing more.
PreviewTargetPlatform PreviewTargetPlatformHelper::normalizeWebPreviewPlatform(PreviewTargetPlatform target)
{
    return target == PreviewTargetPlatform::safari || target == PreviewTargetPlatform::firefox
               ? target
               : PreviewTargetPlatform::chrome;
}
