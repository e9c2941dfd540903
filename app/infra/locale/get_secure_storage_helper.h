#pragma once
// The application's secure key store (the system keychain, or the owner-only
// file where no secret service runs), reached through the secure storage that
// the host registers. Failures of the store, and
// the lack of a registered store, are thrown as SecureStorageError.
// It keeps nothing itself: each call asks the registry for the store.

#include <QString>

#include <optional>

#include <QCoro/QCoroTask>

class GetSecureStorageHelper {
public:
    static QCoro::Task<std::optional<QString>> read(QString key);
    static QCoro::Task<void> write(QString key, QString value);
    static QCoro::Task<void> remove(QString key);
    // The owner-only file the store keeps its values in where no secret
    // service runs; none for the system keychain or without a store.
    static std::optional<QString> keptInFile();

    GetSecureStorageHelper() = delete;
};
