#pragma once
// The preview targets and which of them can run here. Xcode exists only on
// macOS: on this platform the check answers false without starting anything.
// A web project is previewed in a browser of this computer: Chrome and
// Safari on macOS, elsewhere Chrome and Firefox where they are installed.

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

// Firefox comes last: the values before it keep their places.
enum class PreviewTargetPlatform { chrome, safari, edge, macos, ios, android, windows, firefox };
enum class PreviewTargetAvailability { available, requiresXcode, comingSoon };

struct InstalledBrowsers {
    bool chrome = false;
    bool firefox = false;
};

class PreviewTargetPlatformHelper {
public:
    // The browsers whose programs are found in the folders of `searchPath`.
    static InstalledBrowsers installedBrowsers(const QStringList& searchPath);
    // The targets a web project offers: on macOS Chrome and Safari; elsewhere
    // Chrome and Firefox where installed, Chrome alone when neither is found.
    static QList<PreviewTargetPlatform> webPreviewTargets(bool macOS, InstalledBrowsers browsers);
    // The same for this computer (its PATH looked up once).
    static const QList<PreviewTargetPlatform>& webPreviewTargets();
    // The target a web project shows and runs: the chosen one when offered,
    // else the first offered.
    static PreviewTargetPlatform webPreviewTarget(PreviewTargetPlatform chosen,
                                                  const QList<PreviewTargetPlatform>& offered);

    static QString displayName(PreviewTargetPlatform target);
    static PreviewTargetAvailability availability(PreviewTargetPlatform target, bool xcodeInstalled);
    // The second line of a menu row: "Coming soon", "Install Xcode", or none.
    static QString menuSubtitle(PreviewTargetPlatform target, bool xcodeInstalled);
    static QString blockedSelectionMessage(PreviewTargetPlatform target);
    // A browser beside the devices of a Flutter project: "Chrome (web)" and so
    // on; the plain name for the other targets.
    static QString flutterBrowserMenuLabel(PreviewTargetPlatform target);
    // Whether Xcode (and with it the iOS Simulator) can run on this computer:
    // on macOS only.
    static bool xcodeRunsHere();
    // On macOS `xcode-select -p` answers 0 with a folder; false elsewhere and
    // on every failure.
    static QCoro::Task<bool> isXcodeInstalled();
    // Whether `xcode-select -p` said Xcode is there.
    static bool xcodeSelectAnswerMeansInstalled(int exitCode, const QString& standardOutput);
    static const QString xcodeMacAppStoreUri;
    static PreviewTargetPlatform normalizePlatform(PreviewTargetPlatform target);
    static PreviewTargetPlatform normalizeWebPreviewPlatform(PreviewTargetPlatform target);
};
