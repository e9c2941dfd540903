#pragma once
// Brings a project kept in the older cloud layout onto the local disk, so that
// source control can take over: either its snapshot archive
// ("Projects/<id>/snapshot.zip") or its files one by one (nested paths, or the
// older flat names with every "/" written as "__"). The git area of the
// current layout is never part of it. While files come one by one, each of at
// most 10 MiB also gets a content-addressed copy in the project's blob area
// ("Projects/<id>/blobs/<sha-256>"), uploaded only when absent.
//
// Nothing here throws: failed downloads count as files not written, and a
// failure of the snapshot's unpacking ends the import (files written before
// stay).

#include "services/project/project_cloud_zip_helper.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

class CRUDFirebaseStorage;

struct ProjectLegacyBootstrapResult {
    int downloaded = 0;      // files written to disk
    bool usedSnapshot = false;
    bool operator==(const ProjectLegacyBootstrapResult&) const = default;
};

class ProjectCloudSyncHelper {
public:
    // Downloads of single files run in at most this many workers.
    static constexpr int downloadWorkers = 4;
    // Files up to this size get a copy in the blob area.
    static constexpr qint64 maxBlobBytes = 10485760;

    using Progress = std::function<void(double fraction, const QString& detail)>;

    ProjectCloudSyncHelper() = default;

    // The number of files written into `folder`, 0 after a failure (printed).
    // The files come through `storage`, which must outlive the tasks.
    QCoro::Task<int> importLegacyOntoDisk(CRUDFirebaseStorage& storage, QString projectId, QString folder);
    QCoro::Task<ProjectLegacyBootstrapResult> bootstrapFromLegacyStorage(CRUDFirebaseStorage& storage,
                                                                         QString projectId, QString folder,
                                                                         Progress progress);

    // The content type a blob of `path` is uploaded with.
    static QString contentTypeForPath(const QString& path);

    // How the snapshot is unpacked (tests make the caps small).
    void setSnapshotLimits(ProjectSnapshotZipLimits limits) { m_snapshotLimits = limits; }
    // The folder the snapshot is downloaded into a temporary folder under;
    // empty (the default) is the system's temporary folder.
    void setTemporaryRoot(QString root) { m_temporaryRoot = std::move(root); }

private:
    QCoro::Task<bool> downloadPath(CRUDFirebaseStorage& storage, QString projectId, QString folder, QString path);
    QCoro::Task<int> downloadSnapshot(CRUDFirebaseStorage& storage, QString projectId, QString folder,
                                      Progress progress);

    ProjectSnapshotZipLimits m_snapshotLimits;
    QString m_temporaryRoot;
};
