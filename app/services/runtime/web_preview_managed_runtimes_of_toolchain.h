#pragma once
// The web preview's view of the managed toolchain: the Three.js package, the
// Next.js runtime and Node.js of this folder.

#include "services/preview/web_preview_managed_runtimes.h"

class ToolchainWebPreviewRuntimes final : public WebPreviewManagedRuntimes {
public:
    bool threeAvailable() override;
    QList<QPair<QString, QString>> threeImportMapEntries() override;
    bool nextAvailable() override;
    bool nextProvides(const QString& package) override;
    QString nextNodeModulesRoot() override;
    void linkNextPackagesIntoProject(const QString& projectRoot, const std::function<void(const QString&)>& log) override;
    QCoro::Task<std::optional<QString>> nodeNpmExecutable() override;
    QCoro::Task<QMap<QString, QString>> nodeEnvironment() override;
    QMap<QString, QString> shellEnvironment() override;
    std::optional<QString> runtimeFileForWebRequest(const QString& relativePath) override;
    QCoro::Task<bool> npmAvailable() override;
    QCoro::Task<std::optional<CliLaunch>> nextCliLaunch(QStringList arguments, QString projectRoot) override;
};
