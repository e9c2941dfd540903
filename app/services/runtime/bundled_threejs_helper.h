#pragma once
// The managed Three.js package: the npm registry's tarball of three, checked
// against its pinned SHA-256 digest and unpacked in memory into the folder
// "three" of the runtimes root. Web previews map "three" and "three/addons/"
// to it with an import map, and the preview server serves its files.
// Everything is answered from the disk when it is asked.

#include "services/runtime/managed_tool_installer.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class KeyedSerialQueue;

class BundledThreeJsHelper {
public:
    static inline const QString webRequestPrefix = QStringLiteral("orvane-runtime/three/");
    static inline const QString importMapBase = QStringLiteral("/orvane-runtime/three");
    static constexpr qint64 fallbackTotalBytes = 8388608;
    static constexpr double downloadShare = 0.75;

    static QString packageRoot();
    static bool isAvailable();
    static std::optional<QString> installedVersion();
    static bool needsSetup();
    // Runs on `installs` under the package folder's key: one install into it
    // at a time.
    static QCoro::Task<void> ensureInstalled(KeyedSerialQueue& installs,
                                             std::shared_ptr<RuntimeInstallCancelToken> token = nullptr,
                                             RuntimeProgressCallback onProgress = {});
    // The tarball's address: the registry setting + "/three/-/three-<version>.tgz".
    static QString tarballUrl();
    // "three" and "three/addons/", in that order.
    static QList<QPair<QString, QString>> importMapEntries();
    static std::optional<QString> fileForWebRequest(const QString& requestPath);
    static QCoro::Task<void> clearManagedRuntime();

    // Writes the file entries of a gzip tarball below `root`: a leading
    // "package/" is stripped; empty, absolute and ".." names, and entries that
    // are not regular files, are skipped. Fails when the archive cannot be read.
    static void unpackTarball(const QByteArray& archive, const QString& root);

    BundledThreeJsHelper() = delete;

private:
    static QCoro::Task<void> downloadAndInstall(std::shared_ptr<RuntimeInstallCancelToken> token,
                                                RuntimeProgressCallback onProgress);
};
