#pragma once
// The application's secure key store (the system keychain, or the owner-only
// file where no secret service runs), reached through the secure storage that
// the host registers. One process-wide instance. Failures of the store, and
// the lack of a registered store, are thrown as SecureStorageError.

#include <QString>

#include <optional>

#include <QCoro/QCoroTask>

class GetSecureStorageHelper {
public:
    static GetSecureStorageHelper& instance();

    QCoro::Task<std::optional<QString>> read(QString key);
    QCoro::Task<void> write(QString key, QString value);
    QCoro::Task<void> remove(QString key);
    // The owner-only file the store keeps its values in where no secret
    // service runs; none for the system keychain or without a store.
    std::optional<QString> keptInFile() const;

    GetSecureStorageHelper(const GetSecureStorageHelper&) = delete;
    GetSecureStorageHelper& operator=(const GetSecureStorageHelper&) = delete;

private:
    GetSecureStorageHelper() = default;
};
