/*
 * Uploaded bytes are kept by storage path, downloads are served from them and deletes drop them.
 * Library writes are only noted: queryLibrary keeps returning the listing the test set. The build
 * and the publish can each be parked on a PendingResult, and their outcome is read after the wait,
 * so a test can still choose it while the call is held.
 */
#pragma once
// The release controller's neighbours as a test sets them: a signed-in staff
// member, a build that returns a given installer (or fails, or waits), a file
// store in memory, recorded library writes, a given library listing, and a
// recorded publish endpoint.

#include "controller/app_release_controller/controller_app_release.h"

#include "support/pending_result.h"

#include <QFile>
#include <QHash>

class FakeReleaseNeighbours : public AppReleaseNeighbours {
public:
    std::optional<AppReleaseUser> signedIn = AppReleaseUser{"staff-1", "Ada", UserRole::admin};
    QString builtInstaller;
    std::optional<QString> buildFailure;
    bool uploadsFail = false;
    bool writesFail = false;
    std::optional<QList<QVariantMap>> library = QList<QVariantMap>{};
    QHash<QString, QByteArray> stored;
    QStringList uploads, deletes;
    QList<QVariantMap> written;
    std::optional<QVariantMap> publishReply = QVariantMap{{"version", "1.5.0"}};
    struct Published {
        QString version, title, body;
        std::optional<QString> mac, windows;
    };
    QList<Published> published;
    int reloads = 0;

    std::optional<AppReleaseUser> user() override { return signedIn; }
    // A build that waits for the test when set.
    PendingResult<bool>* heldBuild = nullptr;
    QCoro::Task<QString> buildDesktopInstaller(ReleaseProgressCallback onProgress, QString) override
    {
        // The fake does not own the pointer, so the PendingResult must live until the build has
        // resumed.
        if (heldBuild) {
            auto waiting = heldBuild->get();
            co_await waiting;
        }
        // Comes after the wait and before the failure check: a held build has reported nothing
        // yet, and a failing one has reported 0.5.
        onProgress(0.5, "Building release…");
        // The exception is kept in the task and rethrown where the caller awaits it.
        if (buildFailure)
            throw AppReleaseBuildFailure(*buildFailure);
        co_return QString(builtInstaller);
    }
    std::optional<QString> readVersion(const QString&) override { return std::nullopt; }
    // A publish that waits for the test when set.
    PendingResult<bool>* heldPublish = nullptr;
    QCoro::Task<std::optional<QString>> uploadFile(QString localPath, QString, QString storagePath) override
    {
        // Noted before the failure check, so a refused upload appears in uploads but leaves
        // nothing in stored.
        uploads << storagePath;
        if (uploadsFail)
            co_return std::nullopt;
        QFile file(localPath);
        file.open(QIODevice::ReadOnly);
        // A second upload to the same path replaces the first one's bytes, while uploads keeps
        // both entries.
        stored.insert(storagePath, file.readAll());
        co_return storagePath;
    }
    QCoro::Task<void> deleteFile(QString storagePath) override
    {
        deletes << storagePath;
        // A path that was never stored is noted in deletes all the same, and the removal does
        // nothing.
        stored.remove(storagePath);
        co_return;
    }
    QCoro::Task<bool> writeLibraryDocument(QString id, QVariantMap data) override
    {
        // data is this coroutine's own copy, so the caller's map does not gain the id. A "uid"
        // already in it is overwritten.
        data.insert("uid", id);
        // With writesFail set the document is noted too, and only the returned false tells the
        // caller.
        written << data;
        co_return !writesFail;
    }
    QCoro::Task<std::optional<QList<QVariantMap>>> queryLibrary(QString) override { co_return std::optional<QList<QVariantMap>>(library); }
    QCoro::Task<std::optional<QByteArray>> downloadBytes(QString storagePath) override
    {
        // Tested by key, so a stored empty file downloads as empty bytes and not as a missing
        // file.
        if (!stored.contains(storagePath))
            co_return std::nullopt;
        co_return stored.value(storagePath);
    }
    QCoro::Task<std::optional<QVariantMap>> publish(QString version, QString title, QString body,
                                                   std::optional<QString> mac, std::optional<QString> windows) override
    {
        // Noted before the hold, so a test can inspect the request while the publish is still
        // waiting.
        published.append({version, title, body, mac, windows});
        if (heldPublish) {
            auto waiting = heldPublish->get();
            co_await waiting;
        }
        co_return std::optional<QVariantMap>(publishReply);
    }
    QCoro::Task<void> reloadConfig() override
    {
        ++reloads;
        co_return;
    }
};

