#pragma once
// The last listing and text collection of the open project, per project root
// and per disk revision (the caller's counter, raised whenever it learns the
// disk changed). Concurrent callers for one root and revision share one walk;
// a newer revision waits for the running walk and then walks again. Lists are
// handed out shared (Qt's implicit sharing), never copied.
//
// The slots belong to the UI thread; walks and reads run on background
// workers with plain data. A walk that ends after its slot was invalidated or
// given to another root is dropped, so a slot never answers a listing for the
// wrong root or revision.

#include "model/project/file_model.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class ProjectDiskReadCache {
public:
    static QCoro::Task<QStringList> diskPaths(int revision, QString root);
    static QCoro::Task<QStringList> explorerDiskPaths(int revision, QString root);
    // The best paths on hand for the root (possibly one revision old), else
    // empty; never touches the disk.
    static QStringList cachedDiskPaths(int revision, const QString& root);
    // Text files and Dart sources as file models; read on a worker on a miss.
    // Callers for the root, project and revision of a text read that runs
    // share it.
    static QCoro::Task<QList<FileModel>> textFilesAsync(int revision, QString projectId, QString root);
    static QCoro::Task<QList<FileModel>> textFiles(int revision, QString projectId, QString root);
    static QCoro::Task<QList<FileModel>> dartFiles(int revision, QString projectId, QString root);
    // Drops the slots of the root (normalised first), or of every root.
    static void invalidate(const std::optional<QString>& root = std::nullopt);

    // How many walks the listing slots started; for tests of the sharing.
    static int walksStarted();
    static int textReadsStarted();
};
