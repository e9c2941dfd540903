#pragma once
// The download, verify, unpack and place steps that every managed tool shares.
// All work happens in a temporary folder; the tool's managed folder is touched
// only once the archive has been fetched, its SHA-256 digest matched the pinned
// one and it unpacked cleanly. The temporary folder is removed on every path.
//
// Addresses must be https (plain http only to this machine's loopback, which
// serves test fixtures), redirects may not step down from https, and a
// transfer that delivers no byte for stallLimit fails with "Download stalled".

#include "services/runtime/orvane_runtime_bootstrap_models.h"

#include <QCryptographicHash>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

using RuntimeProgressCallback = std::function<void(const RuntimeInstallProgress&)>;
using RuntimeLogCallback = std::function<void(const QString&)>;

struct ManagedToolRecipe {
    QString toolName;           // "Node.js": in progress texts and failures
    QString url;                // the archive's address
    QString sha256;             // pinned digest of that archive, hex
    qint64 fallbackTotalBytes;  // progress total when the server gives no length
    QString tempPrefix;         // "orvane-node-"
    QString missingBinaryMessage;
    // Finds what to place in the unpacked tree; none when the archive lacks it.
    std::function<std::optional<QString>(const QString& extractedRoot)> findInTree;
    // Puts what was found into the managed folder (may throw).
    std::function<void(const QString& found)> place;
    QString markerFolder;       // where ".orvane-version" goes
    QString markerText;
    // Log lines; absent for tools that log nothing.
    RuntimeLogCallback log;
};

// One pinned download: fetched over https (loopback http for fixtures), checked
// against its digest before anybody reads it.
struct ManagedDownload {
    QString toolName;           // "Failed to download <toolName> (404)."
    QString url;
    QString sha256;             // the digest, hex: SHA-256 unless `digest` says otherwise
    qint64 fallbackTotalBytes;
    double share;               // the download's progress runs from 0 to this
    // The kind of `sha256` (a publisher's manifest may give SHA-1 only), and
    // whether it is the publisher's rather than a pinned one (for the failure).
    QCryptographicHash::Algorithm digest = QCryptographicHash::Sha256;
    bool publishedDigest = false;
};

class ManagedToolInstaller {
public:
    static constexpr std::chrono::milliseconds stallLimit{60000};
    static constexpr std::chrono::milliseconds unpackLimit{600000};
    static constexpr int maxRedirects = 5;
    static constexpr double downloadShare = 0.78;

    static QCoro::Task<void> install(ManagedToolRecipe recipe, std::shared_ptr<RuntimeInstallCancelToken> token,
                                     RuntimeProgressCallback onProgress);

    // The whole download in memory, once its digest matched; fails like install.
    static QCoro::Task<QByteArray> downloadToMemory(ManagedDownload what, std::shared_ptr<RuntimeInstallCancelToken> token,
                                                    RuntimeProgressCallback onProgress);
    // The download streamed into the file at `path`, checked like install's.
    static QCoro::Task<void> downloadToFile(ManagedDownload what, QString path,
                                            std::shared_ptr<RuntimeInstallCancelToken> token,
                                            RuntimeProgressCallback onProgress);
    // Fails, before any request, while the program is offline
    // (AppSettings::downloadsOffline), with `offlineText`.
    static void checkOnline(const QString& toolName);
    static QString offlineText(const QString& toolName);
    // What the program's own npm installs add while it is offline: npm takes
    // the packages from its cache only ("--offline"); else nothing.
    static QStringList npmOfflineArguments();
    // Fails when offline, when the address is missing or not https, or no
    // digest is pinned.
    static void checkAddressAndDigest(const QString& toolName, const QString& url, const QString& sha256);
    // True for https, and for http to a loopback host.
    static bool isAllowedAddress(const QString& url);
    // A small document (a release list, a repository's manifest) read whole
    // within `limit`, redirected only as safely and at most maxRedirects
    // times; the token stops it. The caller checks the address first.
    struct SmallDocument {
        int status = 0; // the HTTP status, 0 without an answer
        QByteArray body;
        QString error;
    };
    static QCoro::Task<SmallDocument> fetchSmallDocument(QString url, std::chrono::milliseconds limit,
                                                         std::shared_ptr<RuntimeInstallCancelToken> token);
    // The first file, in listing order, for which `accept(path)` holds.
    static std::optional<QString> findFile(const QString& root, const std::function<bool(const QString&)>& accept);
    // Deletes a folder tree; never follows symbolic links out of it.
    static void removeTree(const QString& path);
    static void makeExecutable(const QString& path);
    // Renames `from` to `to`; across file systems copies the tree (symbolic
    // links as links, permissions kept) and removes `from`. Throws on failure.
    static void moveTree(const QString& from, const QString& to);
    static void writeMarker(const QString& folder, const QString& text);

    ManagedToolInstaller() = delete;
};
