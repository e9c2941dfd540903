#pragma once
// The real user store parts of the account controller, open for tests that
// count or redirect them: the user documents through the application's
// document-store access, and the local copy in a key-value store.

#include "controller/account_controller/account_dependencies.h"

class GetStorageHelper;

class CrudAccountUserDocuments : public AccountUserDocuments {
public:
    QCoro::Task<FirestoreDocumentRead> readUser(QString uid) override;
    QCoro::Task<bool> writeUser(QString uid, QVariantMap data, bool merge) override;
    Subscription streamUser(const QString& uid, std::function<void(const QVariantMap&)> onData, StreamError onError,
                            QObject* context) override;
};

class StorageAccountLocalCopy : public AccountLocalCopy {
public:
    // `storage` outlives this copy.
    explicit StorageAccountLocalCopy(GetStorageHelper& storage);

    std::optional<QVariantMap> load() override;
    void store(const QVariantMap& user) override;
    void clear() override;

private:
    GetStorageHelper& m_storage;
};
