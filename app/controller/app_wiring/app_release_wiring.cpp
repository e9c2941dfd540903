/*
 * Carries the release controller's requests to the rest of the application: building an installer,
 * storing it, listing it in the library collection, publishing a release and reloading the
 * configuration. The adapter keeps no state and looks up the container's services at the moment of
 * a call. Installer bytes go through cloudFileStorage and the documents describing them through
 * CRUDFirestore, so a file and its library entry are written by separate calls, and nothing here
 * undoes one when the other fails.
 */
#include "controller/app_wiring/app_release_wiring.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/config_controller/controller_config.h"
#include "remote/firebase/crud_firebase_storage/crud_firebase_storage.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "remote/services/services.h"
#include "infra/locale/get_storage_helper.h"

namespace {

// Half an hour (1800 / 60 = 30 minutes), shared by uploadFile and downloadBytes so that both
// directions of an installer transfer get the same allowance.
constexpr std::chrono::seconds transferTimeout{1800};

class AppReleaseAppNeighbours final : public AppReleaseNeighbours {
public:
    // Copies the needed fields into a struct of its own, so the result doesn't change when the
    // account does. Signed out gives nullopt; an account without a userProvider still counts as
    // signed in, only with an empty display name.
    std::optional<AppReleaseUser> user() override
    {
        const std::optional<UserModel>& model = appContainer().read(controllerAccount).userModel();
        if (!model)
            return std::nullopt;
        AppReleaseUser user;
        user.uid = model->uid();
        user.displayName = model->userProvider ? model->userProvider->displayName : QString();
        user.role = model->userRole;
        return user;
    }
    QCoro::Task<QString> buildDesktopInstaller(ReleaseProgressCallback onProgress, QString repoPath) override
    {
        // The build's environment is put together from the local key-value store when the build is
        // requested, not when this adapter is made.
        return AppReleaseBuildHelper::generateLinuxInstaller(std::move(onProgress), std::move(repoPath),
                                                             AppReleaseBuildHelper::applicationEnvironment(appContainer().read(localKeyValueStore)));
    }
    std::optional<QString> readVersion(const QString& repoPath) override
    {
        return AppReleaseBuildHelper::readVersionFromProject(repoPath);
    }
    QCoro::Task<std::optional<QString>> uploadFile(QString localPath, QString contentType, QString storagePath) override
    {
        return appContainer().read(cloudFileStorage).uploadFile(std::move(localPath), std::move(contentType),
                                                                std::move(storagePath), transferTimeout);
    }
    QCoro::Task<void> deleteFile(QString storagePath) override
    {
        return appContainer().read(cloudFileStorage).deleteFile(std::move(storagePath));
    }
    QCoro::Task<bool> writeLibraryDocument(QString id, QVariantMap data) override
    {
        auto writing = CRUDFirestore::setDocument(AppReleaseLibraryHelper::collectionPath, std::move(data),
                                                  std::move(id));
        // Only the presence of a result counts as success; the string itself is dropped. This is
        // why the method is a coroutine while its neighbours simply hand back the task they were
        // given.
        const std::optional<QString> written = co_await writing;
        co_return written.has_value();
    }
    QCoro::Task<std::optional<QList<QVariantMap>>> queryLibrary(QString platform) override
    {
        // Filter, order and limit travel in one query. With 81 matching documents, the one with
        // the smallest builtAt is left out. The result is newest first only as long as builtAt is
        // stored in a form that sorts by time.
        CRUDFirestore::WhereOptions options;
        options.orderByField = QStringLiteral("builtAt");
        options.isDescending = true;
        options.limit = 80;
        return CRUDFirestore::getDocumentsWhere(AppReleaseLibraryHelper::collectionPath,
                                                QStringLiteral("platform"), platform, options);
    }
    QCoro::Task<std::optional<QByteArray>> downloadBytes(QString storagePath) override
    {
        CloudDownloadOptions options;
        options.timeout = transferTimeout;
        // 2 GiB, that is 2147483648 bytes. The LL suffix matters: the product is one more than a
        // 32-bit int can hold (2147483647), so plain int arithmetic would overflow.
        options.maxBytes = 2LL * 1024 * 1024 * 1024;
        return appContainer().read(cloudFileStorage).downloadBytes(std::move(storagePath), options);
    }
    QCoro::Task<std::optional<QVariantMap>> publish(QString version, QString title, QString body,
                                                   std::optional<QString> macStoragePath,
                                                   std::optional<QString> windowsStoragePath) override
    {
        return appContainer().read(backendServices).publishAppRelease(std::move(version), std::move(title), std::move(body),
                                                      std::move(macStoragePath), std::move(windowsStoragePath));
    }
    QCoro::Task<void> reloadConfig() override { return appContainer().read(configController).initConfig(); }
};

} // namespace

std::shared_ptr<AppReleaseNeighbours> AppWiring::appReleaseNeighbours()
{
    return std::make_shared<AppReleaseAppNeighbours>();
}
