#pragma once
// Uploads files of the open project into the default Storage bucket of its
// linked Firebase project, for the agent's upload tool; the bucket is created
// in the given region when the project has none yet. Only regular files
// inside the project (links resolved) are read; each object gets a name of its
// own within the run, and a request none of whose files exists fails.

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

struct FirebaseStorageUploadedFile {
    QString localPath;
    QString objectPath;
    std::optional<QString> url;
    bool operator==(const FirebaseStorageUploadedFile&) const = default;
};

struct FirebaseStorageUploadResult {
    bool ok = false;
    std::optional<QString> message;
    QList<FirebaseStorageUploadedFile> files;

    QString summary() const;
};

class FirebaseStorageUploadHelper {
public:
    // Never throws.
    static QCoro::Task<FirebaseStorageUploadResult> uploadFiles(QString destFolder, QString projectId,
                                                                QStringList localPaths, QString projectRoot,
                                                                QString region);
    static std::optional<QString> sanitizeDestFolder(const QString& text);
    // The requested paths that name regular files inside the project, in
    // request order; when none does, the requested list unchanged, so that
    // the upload reports the first bad path.
    static QStringList resolveUploadPaths(const QString& projectRoot, const QStringList& localPaths);
    static QString contentTypeForPath(const QString& path);
    static QString friendlyUploadError(const QString& errorText, const QString& localPath, int exitCode);
    // The file name, made unique among `taken` by a "-2", "-3"… before its
    // extension.
    static QString uniqueObjectName(const QString& fileName, const QStringList& taken);

    FirebaseStorageUploadHelper() = delete;
};
