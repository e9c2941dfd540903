#pragma once
// The staff release tool: builds an installer and stores it in the installer
// library, lists the library, saves an installer to a file, and publishes a
// release, after which every installation sees the new version as required.
// Every operation is for the roles admin and superAdmin only, and each gives
// its result (a message, or a record) instead of raising a failure.

#include "model/account/user_role.h"
#include "model/release/app_release_library_artifact_model.h"
#include "services/app_update/app_release_build_helper.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

struct AppReleaseUser {
    QString uid;
    QString displayName;
    UserRole role = UserRole::member;
};

class AppReleaseNeighbours {
public:
    virtual ~AppReleaseNeighbours() = default;
    // The signed-in user; none when nobody is signed in.
    virtual std::optional<AppReleaseUser> user() = 0;
    virtual QCoro::Task<QString> buildDesktopInstaller(ReleaseProgressCallback onProgress, QString repoPath) = 0;
    virtual std::optional<QString> readVersion(const QString& repoPath) = 0;
    // The stored path, or none when the upload failed.
    virtual QCoro::Task<std::optional<QString>> uploadFile(QString localPath, QString contentType,
                                                          QString storagePath) = 0;
    virtual QCoro::Task<void> deleteFile(QString storagePath) = 0;
    virtual QCoro::Task<bool> writeLibraryDocument(QString id, QVariantMap data) = 0;
    // Newest first, at most 80; none when the query failed.
    virtual QCoro::Task<std::optional<QList<QVariantMap>>> queryLibrary(QString platform) = 0;
    virtual QCoro::Task<std::optional<QByteArray>> downloadBytes(QString storagePath) = 0;
    // The endpoint's reply; none when there was none. Throws a failure with the
    // endpoint's own message when it refused.
    virtual QCoro::Task<std::optional<QVariantMap>> publish(QString version, QString title, QString body,
                                                           std::optional<QString> macStoragePath,
                                                           std::optional<QString> windowsStoragePath) = 0;
    virtual QCoro::Task<void> reloadConfig() = 0;
};

class ControllerAppRelease {
public:
    static inline const QString notAllowed = QStringLiteral("Only admin accounts can publish app releases.");
    static inline const QString desktopContentType = QStringLiteral("application/gzip");
    static inline const QString windowsContentType = QStringLiteral("application/vnd.microsoft.portable-executable");

    struct Generation {
        std::optional<AppReleaseLibraryArtifactModel> artifact;
        std::optional<QString> error;
        std::optional<QString> installerPath;
        std::optional<QString> warning;
    };
    struct Listing {
        QList<AppReleaseLibraryArtifactModel> artifacts;
        std::optional<QString> error;
    };

    explicit ControllerAppRelease(std::shared_ptr<AppReleaseNeighbours> neighbours);

    bool canPublish() const;
    QCoro::Task<Generation> generateDesktopInstaller(ReleaseProgressCallback onProgress, QString repoPath,
                                                     QString version);
    QCoro::Task<Generation> generateWindowsInstaller(ReleaseProgressCallback onProgress, QString repoPath,
                                                     QString version);
    QCoro::Task<Listing> listLibraryArtifacts(bool desktop);
    // Writes a temporary file beside the destination and renames it over it.
    QCoro::Task<std::optional<QString>> exportInstaller(std::optional<AppReleaseLibraryArtifactModel> entry,
                                                        QString destination, QString localPath = {});
    QCoro::Task<std::optional<QString>> publishRelease(QString version, QString title, QString body,
                                                       std::optional<AppReleaseLibraryArtifactModel> desktopEntry,
                                                       std::optional<QString> desktopPath,
                                                       std::optional<AppReleaseLibraryArtifactModel> windowsEntry,
                                                       std::optional<QString> windowsPath,
                                                       ReleaseProgressCallback onProgress);

private:
    QCoro::Task<std::optional<AppReleaseLibraryArtifactModel>> uploadLibraryInstaller(QString platform, QString path,
                                                                                     QString version);
    QCoro::Task<std::optional<QString>> uploadStagingInstaller(QString extension, QString path, QString platform);

    std::shared_ptr<AppReleaseNeighbours> m_neighbours;
};
