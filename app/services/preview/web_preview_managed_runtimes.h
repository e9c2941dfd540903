#pragma once
// What the web preview's npm step needs of the managed toolchain: the managed
// Three.js package and Next.js runtime, the npm beside the managed or found
// Node.js, and the environments npm and `which` run in. The toolchain
// implements it (ToolchainWebPreviewRuntimes); tests give a fake.

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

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
};
