#pragma once
// The managed toolchain as a web preview sees it, set by hand: which managed
// packages exist, the Next.js runtime's node_modules folder, the npm beside
// Node.js, and the environments npm and `which` get. Its own queue of installs
// into folders.

#include "infra/async/keyed_serial_queue.h"
#include "services/preview/web_preview_managed_runtimes.h"

#include <QSet>
#include <QStringList>

class FakeWebPreviewRuntimes final : public WebPreviewManagedRuntimes {
public:
    bool three = false;
    bool next = false;
    QSet<QString> nextPackages;
    QString nextModules;
    std::optional<QString> npm;
    QMap<QString, QString> nodeEnvironmentOverlay;
    QMap<QString, QString> shellEnvironmentOverlay;
    QStringList linkedProjects;

    bool threeAvailable() override { return three; }
    QList<QPair<QString, QString>> threeImportMapEntries() override
    {
        return {{"three", "/orvane-runtime/three/build/three.module.js"}, {"three/addons/", "/orvane-runtime/three/examples/jsm/"}};
    }
    bool nextAvailable() override { return next; }
    bool nextProvides(const QString& package) override { return next && nextPackages.contains(package); }
    QString nextNodeModulesRoot() override { return nextModules; }
    void linkNextPackagesIntoProject(const QString& projectRoot, const std::function<void(const QString&)>&) override
    {
        linkedProjects << projectRoot;
    }
    // Copies first: `co_return member;` may move out of the member (g++ 12).
    QCoro::Task<std::optional<QString>> nodeNpmExecutable() override
    {
        std::optional<QString> copy = npm;
        co_return copy;
    }
    QCoro::Task<QMap<QString, QString>> nodeEnvironment() override
    {
        QMap<QString, QString> copy = nodeEnvironmentOverlay;
        co_return copy;
    }
    QMap<QString, QString> shellEnvironment() override { return shellEnvironmentOverlay; }

    // Relative request path -> file of a managed runtime.
    QMap<QString, QString> runtimeFiles;
    bool npmReady = true;
    std::optional<CliLaunch> launch;
    QList<QStringList> launchRequests;

    std::optional<QString> runtimeFileForWebRequest(const QString& relativePath) override
    {
        if (runtimeFiles.contains(relativePath))
            return runtimeFiles.value(relativePath);
        return std::nullopt;
    }
    QCoro::Task<bool> npmAvailable() override
    {
        const bool ready = npmReady;
        co_return ready;
    }
    QCoro::Task<std::optional<CliLaunch>> nextCliLaunch(QStringList arguments, QString) override
    {
        launchRequests << arguments;
        std::optional<CliLaunch> copy = launch;
        co_return copy;
    }
    KeyedSerialQueue installs;
    KeyedSerialQueue& folderInstalls() override { return installs; }
};
