#pragma once
// Secure storage in the system keychain through QtKeychain (on Linux the
// freedesktop secret service or KWallet), every entry under one service name.
// QtKeychain's plain-file fallback stays off: where no keychain answers, the
// caller picks FileSecureStorage instead (see createSecureStorage).

#include "orvane/platform/secure_storage.h"

#include <memory>

namespace orvane::secure_storage {

class KeychainSecureStorage final : public platform::SecureStorage {
public:
    explicit KeychainSecureStorage(QString service);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString m_service;
};

// Whether a secret service answers on the session bus (running, or started on
// demand by the bus).
bool secretServiceRuns();

// The keychain when a secret service runs, else the owner-only file at
// `fallbackFilePath`; which of them is asked at the store's first use, on a
// worker (the first using thread hears the answer through its event loop).
std::shared_ptr<platform::SecureStorage> createSecureStorage(const QString& service, const QString& fallbackFilePath);

} // namespace orvane::secure_storage
