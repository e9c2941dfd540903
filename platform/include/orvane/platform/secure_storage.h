#pragma once
// The operating system's store of small secrets (the keychain). Values are
// texts under text keys, kept across restarts. Every operation throws
// SecureStorageError when the store fails; a missing key is no failure.

#include <QString>

#include <optional>
#include <stdexcept>

#include <QCoro/QCoroTask>

namespace orvane::platform {

class SecureStorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SecureStorage {
public:
    virtual ~SecureStorage() = default;

    // The value under the key; none when there is none.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removing a missing key does nothing.
    virtual QCoro::Task<void> remove(QString key) = 0;
    // The file the values are kept in, for a store that keeps them in a file
    // of its own; none for the system keychain.
    virtual std::optional<QString> keptInFile() const { return std::nullopt; }
};

} // namespace orvane::platform
