/*
 * Backs the account controller's user store: user documents are read, written and followed through
 * CRUDFirestore in the users collection under the uid, while the local copy goes through the
 * storage helper.
 */
#include "controller/account_controller/controller_account_dependencies.h"

#include "infra/app_constant/app_constant.h"
#include "infra/locale/get_storage_helper.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"

// --- The user store ------------------------------------------------------------

QCoro::Task<FirestoreDocumentRead> CrudAccountUserDocuments::readUser(QString uid)
{
    return CRUDFirestore::readDocument(AppConstant::usersCollection, uid);
}

QCoro::Task<bool> CrudAccountUserDocuments::writeUser(QString uid, QVariantMap data, bool merge)
{
    // The write reports an optional string; its presence alone counts as success, so callers get a
    // plain bool and the text itself is dropped.
    QCoro::Task<std::optional<QString>> writing =
        CRUDFirestore::setDocument(AppConstant::usersCollection, data, uid, merge);
    const std::optional<QString> written = co_await writing;
    co_return written.has_value();
}

AccountUserDocuments::Subscription CrudAccountUserDocuments::streamUser(
    const QString& uid, std::function<void(const QVariantMap&)> onData, StreamError onError, QObject* context)
{
    // The store's error is turned into text before onError sees it, which keeps CRUDFirestore's
    // error type out of the interface that callers use.
    return CRUDFirestore::streamDocument(
        AppConstant::usersCollection, uid, std::move(onData),
        [onError](const CRUDFirestore::StoreError& error) { onError(error.toString()); }, context);
}

StorageAccountLocalCopy::StorageAccountLocalCopy(GetStorageHelper& storage) : m_storage(storage) {}

std::optional<QVariantMap> StorageAccountLocalCopy::load()
{
    return m_storage.getUserModel();
}

void StorageAccountLocalCopy::store(const QVariantMap& user)
{
    m_storage.setUserModel(user);
}

void StorageAccountLocalCopy::clear()
{
    m_storage.clearUserModel();
}
