#pragma once
// What the web preview needs of the managed toolchain: the managed Three.js
// package and Next.js runtime (their files served to the preview, the way the
// next command runs), the npm beside the managed or found Node.js, and the
// environments npm, `which` and the dev server run in, and the queue of
// installs into folders. The toolchain
// implements it (ToolchainWebPreviewRuntimes); tests give a fake.

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class KeyedSerialQueue;

// How to run the next command: never through a shell.
struct CliLaunch {
    QString executable;
    QStringList arguments;
    std::optional<QMap<QString, QString>> environment;
    bool runInShell = false;

    bool operator==(const CliLaunch&) const = default;
};

class WebPreviewManagedRuntimes {
public:
    virtual ~WebPreviewManagedRuntimes() = default;

    virtual bool threeAvailable() = 0;
    // The import-map entries of the managed Three.js package, in order.
    virtual QList<QPair<QString, QString>> threeImportMapEntries() = 0;
    virtual bool nextAvailable() = 0;
    virtual bool nextProvides(const QString& package) = 0;
    // The managed Next.js runtime's node_modules folder.
    virtual QString nextNodeModulesRoot() = 0;
    virtual void linkNextPackagesIntoProject(const QString& projectRoot, const std::function<void(const QString&)>& log) = 0;

    // npm beside the managed or found Node.js.
    virtual QCoro::Task<std::optional<QString>> nodeNpmExecutable() = 0;
    // The environment with that Node.js first on PATH.
    virtual QCoro::Task<QMap<QString, QString>> nodeEnvironment() = 0;
    // The user's shell environment.
    virtual QMap<QString, QString> shellEnvironment() = 0;

    // The managed runtimes' file that answers a request path relative to the
    // preview's root ("orvane-runtime/three/…", then "orvane-runtime/next/…"),
    // contained in its runtime's folder once links are resolved; none else.
    virtual std::optional<QString> runtimeFileForWebRequest(const QString& relativePath) = 0;
    virtual QCoro::Task<bool> npmAvailable() = 0;
    // How to run the next command with `arguments` in the project; none when
    // nothing can run it.
    virtual QCoro::Task<std::optional<CliLaunch>> nextCliLaunch(QStringList arguments, QString projectRoot) = 0;
    // The queue npm installs into a project wait on, keyed by
    // FolderInstallQueue::keyFor: one install into a folder at a time, for
    // every preview that shares it.
    virtual KeyedSerialQueue& folderInstalls() = 0;
};
