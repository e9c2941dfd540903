#pragma once
// The managed Next.js runtime: one private npm package in the folder "next" of
// the runtimes root, whose dependencies (Next.js, React, GSAP, TypeScript and
// type declarations) npm installs with exact versions from the committed
// lockfile (`npm ci --ignore-scripts`; none of the pinned packages needs its
// install scripts). Web previews link its packages into a project's
// node_modules, the preview server serves its files, and the web checks run
// its next command and TypeScript compiler.
//
// Nothing is kept in memory: every question is answered from the disk when it
// is asked. Installs into the folder run one at a time (the KeyedSerialQueue
// handed to ensureInstalled).

#include "services/preview/web_preview_managed_runtimes.h"
#include "services/runtime/managed_tool_installer.h"
#include "services/runtime/orvane_shell_environment_helper.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class KeyedSerialQueue;

class BundledNextJsHelper {
public:
    static inline const QString webRequestPrefix = QStringLiteral("orvane-runtime/next/");
    static constexpr std::chrono::milliseconds npmTick{3000};
    static constexpr std::chrono::milliseconds npmInstallLimit{900000};
    static constexpr std::chrono::milliseconds npmOutputWait{3000};

    // The packages linked into projects, in order.
    static const QStringList& linkedPackages();

    // "next" of the runtimes root, and its node_modules.
    static QString packageRoot();
    static QString nodeModulesRoot();
    // nodeModulesRoot when the runtime is available.
    static std::optional<QString> nodePathForResolution();
    static bool isAvailable();
    static bool providesPackage(const QString& name);
    // The next command's script in the project's node_modules (when a project
    // is given), else in the runtime's.
    static std::optional<QString> resolveNextCliJs(const QString& projectPath = {});
    static QCoro::Task<std::optional<CliLaunch>> resolveCliLaunch(QStringList arguments, QString projectPath);
    // "run", the first argument ("dev" without one), then "--" and the rest.
    static QStringList npmRunArguments(const QStringList& arguments);
    // `npm ci` of the committed lockfile; with "--offline" while the program is.
    static QStringList npmCiArguments();
    static QStringList nextShimCandidates(const QString& binFolder);

    // Links the runtime's packages and its next launcher into the project's
    // node_modules; a project's own real folder or file always wins. Logs
    // once when anything was linked.
    static void linkBundledPackagesIntoProject(const QString& projectPath, const RuntimeLogCallback& onLog = {});
    // 1 when the next launcher was linked (or copied) into projectBin, else 0.
    static int syncNextBinShims(const QString& runtimeBin, const QString& projectBin);

    static std::optional<QString> fileForWebRequest(const QString& requestPath);
    static std::optional<QString> resolveTscJsPath();
    static std::optional<QString> installedVersion();
    static bool needsSetup();

    // Runs on `installs` under the package folder's key: one install into it
    // at a time.
    static QCoro::Task<void> ensureInstalled(KeyedSerialQueue& installs,
                                             std::shared_ptr<RuntimeInstallCancelToken> token = nullptr,
                                             RuntimeProgressCallback onProgress = {});
    // Runs npm with `arguments` in `folder`, reporting progress eased over the
    // 15-minute limit from `start` to `end` every npmTick. A cancel reaches npm
    // at the next tick; a pause takes effect once npm has ended.
    static QCoro::Task<void> npmInstallPackages(std::shared_ptr<RuntimeInstallCancelToken> token,
                                                RuntimeProgressCallback onProgress, QStringList arguments,
                                                QString folder, double end, double start);
    // The tick's fraction and label after `elapsedMs`.
    static double easedFraction(qint64 elapsedMs, double start, double end);
    static QString npmProgressLabel(qint64 elapsedMs);

    static QCoro::Task<void> clearManagedRuntime();

    BundledNextJsHelper() = delete;

private:
    static std::optional<QString> nextExecutable();
    static bool ensureProjectLink(bool sourceIsFolder, const QString& source, const QString& target);
    static void writeCommittedManifest(const QString& root);
    static QCoro::Task<void> installBody(std::shared_ptr<RuntimeInstallCancelToken> token,
                                         RuntimeProgressCallback onProgress);
};
