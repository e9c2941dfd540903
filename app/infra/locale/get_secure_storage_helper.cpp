// The application's secure key store, reached through the secure storage that the host registers.
#include "infra/locale/get_secure_storage_helper.h"

#include "orvane/platform/plugin_registry.h"
#include "orvane/platform/secure_storage.h"

#include <memory>

using orvane::platform::SecureStorage;
using orvane::platform::SecureStorageError;

namespace {

// Throws instead of returning null, so callers can use the result unchecked. Inside the coroutines
// below, the throw is kept in the returned task and surfaces when that task is awaited.
std::shared_ptr<SecureStorage> storage()
{
    std::shared_ptr<SecureStorage> found = orvane::platform::PluginRegistry::instance().service<SecureStorage>();
    if (!found)
        throw SecureStorageError("no secure storage is available");
    return found;
}

} // namespace

QCoro::Task<std::optional<QString>> GetSecureStorageHelper::read(QString key)
{
    // Held for the whole wait: the registry may drop the store meanwhile.
    const std::shared_ptr<SecureStorage> store = storage();
    auto readTask = store->read(std::move(key));
    co_return co_await readTask;
}

QCoro::Task<void> GetSecureStorageHelper::write(QString key, QString value)
{
    // As in read, this reference lives in the coroutine frame until the await below is over.
    const std::shared_ptr<SecureStorage> store = storage();
    auto writeTask = store->write(std::move(key), std::move(value));
    co_await writeTask;
}

std::optional<QString> GetSecureStorageHelper::keptInFile()
{
    // Asks the registry directly and not through storage(), because a missing store must give none
    // here, not an exception.
    const std::shared_ptr<SecureStorage> store = orvane::platform::PluginRegistry::instance().service<SecureStorage>();
    return store ? store->keptInFile() : std::nullopt;
}

QCoro::Task<void> GetSecureStorageHelper::remove(QString key)
{
    // Keeps the store alive until the removal has finished.
    const std::shared_ptr<SecureStorage> store = storage();
    auto removeTask = store->remove(std::move(key));
    co_await removeTask;
}
