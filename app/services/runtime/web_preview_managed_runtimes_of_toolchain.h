#pragma once
// The web preview's view of the managed toolchain: the Three.js package, the
// Next.js runtime and Node.js of this folder.

#include "services/preview/web_preview_managed_runtimes.h"

#include <memory>

class ToolchainWebPreviewRuntimes final : public WebPreviewManagedRuntimes {
public:
    // `installs`: the queue of installs into folders, shared by the previews.
    explicit ToolchainWebPreviewRuntimes(std::shared_ptr<KeyedSerialQueue> installs)
        : m_installs(std::move(installs))
    {
    }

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
    KeyedSerialQueue& folderInstalls() override { return *m_installs; }

private:
    std::shared_ptr<KeyedSerialQueue> m_installs;
};
