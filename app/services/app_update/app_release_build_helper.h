#pragma once
// The release build: turns a local checkout of the application's own source
// into the installer that the self-update applies, a gzip tarball of the
// install tree, and beside it the Debian package a Linux user installs. The
// steps run in a fixed order, each through the process layer in the
// repository folder; any failure ends the build with its text:
//
//   credentials  on macOS, the notary credentials, unless ORVANE_SKIP_NOTARIZE
//                is "1"
//   folder       validateRepoPath; ORVANE_RELEASE_BUILD_DIR, when set, must
//                name a configured build folder of this checkout
//   0.03         "build/installer" removed
//   0.05         cmake -S <repo> -B build/installer -DCMAKE_BUILD_TYPE=Release
//                -DORVANE_RELEASE_BUILD=ON, without the tests and benchmarks
//                (not with ORVANE_RELEASE_BUILD_DIR: that folder is built)
//   0.08         python3 (then python) scripts/release/generate_desktop_icons.py
//   0.15..0.80   cmake --build (in ORVANE_RELEASE_BUILD_DIR only the installed
//                targets), then cmake --install into build/installer/install
//                (the install tree, with its marker)
//   0.82         macOS: bash scripts/release/codesign_mac_app.sh <install tree>
//   0.85         cpack -G TGZ over the install tree, its tarball moved to
//                build/release/orvane-builder-linux.tar.gz
//   0.90         Linux: cpack -G DEB over the same tree (in /opt/orvane-rezidez,
//                its share/ also in /usr/share), the package moved to
//                build/release/orvane-builder-linux.deb
//   0.92         macOS: bash scripts/release/notarize_mac_dmg.sh <installer>,
//                with only the three notary keys added to its environment
//   1.0          "Linux installer ready."
//
// A release carries no secret: the run secret of the agent's turns is made per
// installation (AppSettings::aiTurnRunSecret), and no step of the build sees
// one (AI_TURN_RUN_SECRET is taken out of every child's environment).

#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

using ReleaseProgressCallback = std::function<void(double fraction, const QString& detail)>;

class GetStorageHelper;

class AppReleaseBuildFailure : public std::runtime_error {
public:
    explicit AppReleaseBuildFailure(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

struct AppReleaseBuildLimits {
    std::chrono::milliseconds build{std::chrono::seconds(2700)};
    std::chrono::milliseconds icons{std::chrono::seconds(120)};
    std::chrono::milliseconds script{std::chrono::seconds(900)};
    std::chrono::milliseconds notarize{std::chrono::seconds(1500)};
};

class AppReleaseBuildHelper {
public:
    static inline const QString projectName = QStringLiteral("OrvaneRezidez");
    static inline const QString repoPathKey = QStringLiteral("app_release_repo_path");
    static inline const QString installerRelativePath = QStringLiteral("build/release/orvane-builder-linux.tar.gz");
    static inline const QString debianPackageRelativePath = QStringLiteral("build/release/orvane-builder-linux.deb");
    static inline const QString installTreeRelativePath = QStringLiteral("build/installer/install");
    // Where the Debian package puts the install tree.
    static inline const QString debianInstallFolder = QStringLiteral("/opt/orvane-rezidez");
    // An existing build folder of the checkout to build and pack instead of a
    // fresh release configuration (a developer's quick package).
    static inline const QString reuseBuildDirKey = QStringLiteral("ORVANE_RELEASE_BUILD_DIR");
    // What the install tree holds, built in such a folder.
    static inline const QStringList installedTargets = {QStringLiteral("orvane_install_tree")};
    static inline const QStringList notaryKeys = {QStringLiteral("ORVANE_APPLE_API_KEY_ID"),
                                                  QStringLiteral("ORVANE_APPLE_API_ISSUER_ID"),
                                                  QStringLiteral("ORVANE_APPLE_API_KEY_PATH")};

    using Limits = AppReleaseBuildLimits;

    // What the build reads from outside: the environment and the remembered
    // folder (tests give their own).
    struct Environment {
        std::function<std::optional<QString>(const QString& name)> variable;
        std::function<std::optional<QString>()> savedRepoPath;
        std::function<void(const QString&)> saveRepoPath;
    };
    // The process environment; the repository folder is kept in `storage`.
    static Environment applicationEnvironment(GetStorageHelper& storage);

    static QCoro::Task<QString> generateLinuxInstaller(ReleaseProgressCallback onProgress, QString repoPath,
                                                       Environment environment, Limits limits = {});
    static QCoro::Task<QString> generateWindowsInstaller(ReleaseProgressCallback onProgress);

    static std::optional<QString> linuxInstallerGenerateHint(const Environment& environment);
    static bool notarizationSkipped(const Environment& environment);
    // Whether this build notarises: on macOS, unless skipped; never on Linux.
    static bool notarizationApplies(const Environment& environment);
    // The folder ORVANE_RELEASE_BUILD_DIR names (relative to `folder` when
    // not absolute), once its cache shows it configured from `folder`; none
    // when the variable is unset; throws when it names anything else.
    static std::optional<QString> reusedBuildFolder(const Environment& environment, const QString& folder);
    static QString resolveDefaultRepoPath(const Environment& environment);
    static QString loadSavedRepoPath(const Environment& environment);
    static std::optional<QString> validateRepoPath(const QString& path);
    // "1.4.2" from project(OrvaneRezidez VERSION 1.4.2 ...) in CMakeLists.txt.
    static std::optional<QString> readVersionFromProject(const QString& repoPath);

    // KEY=value lines; "#" comments, blank lines and lines without a key are
    // skipped; one pair of surrounding quotes is removed; later keys win.
    static QMap<QString, QString> readKeyValueEnvFile(const QString& path);
    // Only the three notary keys: the file's, overridden key by key by the
    // environment's non-blank values.
    static QMap<QString, QString> notaryCredentials(const Environment& environment);
    static bool isNotarizationConfigured(const Environment& environment);
    // label failed (exit N)[:\n<stderr, else stdout>]
    static QString formatProcessFailure(const QString& label, int exitCode, const QString& standardOutput,
                                        const QString& standardError);
    // The build's progress value for one output line, or none.
    static std::optional<double> progressForLine(const QString& line);
};
