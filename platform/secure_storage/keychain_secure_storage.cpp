#include "secure_storage/keychain_secure_storage.h"

#include "secure_storage/file_secure_storage.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QStringList>

#include <qt6keychain/keychain.h>

#include <QCoro/QCoroSignal>

namespace orvane::secure_storage {

using platform::SecureStorageError;

namespace {

// Bus names of the keychains QtKeychain speaks to on Linux.
const QStringList secretServiceNames = {QStringLiteral("org.freedesktop.secrets"),
                                         QStringLiteral("org.kde.kwalletd6"), QStringLiteral("org.kde.kwalletd5")};

// Starts a job and waits for its end; its owner deletes it. QtKeychain runs a
// started job from the event loop, so the wait is in place before it can end.
QCoro::Task<void> finish(QKeychain::Job* job)
{
    job->setAutoDelete(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

[[noreturn]] void fail(const char* operation, const QKeychain::Job& job)
{
    throw SecureStorageError(std::string("keychain ") + operation + " failed: " + job.errorString().toStdString());
}

} // namespace

KeychainSecureStorage::KeychainSecureStorage(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecureStorage::read(QString key)
{
    std::unique_ptr<QKeychain::ReadPasswordJob> job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setInsecureFallback(false);
    job->setKey(key);
    QKeychain::Job* started = job.get();
    auto finishTask = finish(started);
    co_await finishTask;
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        fail("read", *job);
    co_return job->textData();
}

QCoro::Task<void> KeychainSecureStorage::write(QString key, QString value)
{
    std::unique_ptr<QKeychain::WritePasswordJob> job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(value);
    QKeychain::Job* started = job.get();
    auto finishTask2 = finish(started);
    co_await finishTask2;
    if (job->error() != QKeychain::NoError)
        fail("write", *job);
}

QCoro::Task<void> KeychainSecureStorage::remove(QString key)
{
    std::unique_ptr<QKeychain::DeletePasswordJob> job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setInsecureFallback(false);
    job->setKey(key);
    QKeychain::Job* started = job.get();
    auto finishTask3 = finish(started);
    co_await finishTask3;
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail("remove", *job);
}

bool secretServiceRuns()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    for (const QString& name : secretServiceNames) {
        if (bus.interface()->isServiceRegistered(name).value())
            return true;
        if (activatable.isValid() && activatable.value().contains(name))
            return true;
    }
    return false;
}

namespace {

// Asks the session bus which store to use when it is first used, not when it
// is made: the questions are round trips to the bus, which a start that never
// reads a secret does not wait for.
class StoreChosenOnFirstUse final : public platform::SecureStorage {
public:
    StoreChosenOnFirstUse(QString service, QString fallbackFilePath)
        : m_service(std::move(service)), m_fallbackFilePath(std::move(fallbackFilePath))
    {
    }

    QCoro::Task<std::optional<QString>> read(QString key) override { return chosen().read(std::move(key)); }
    QCoro::Task<void> write(QString key, QString value) override
    {
        return chosen().write(std::move(key), std::move(value));
    }
    QCoro::Task<void> remove(QString key) override { return chosen().remove(std::move(key)); }

private:
    platform::SecureStorage& chosen()
    {
        if (!m_chosen) {
            if (secretServiceRuns())
                m_chosen = std::make_unique<KeychainSecureStorage>(m_service);
            else
                m_chosen = std::make_unique<FileSecureStorage>(m_fallbackFilePath);
        }
        return *m_chosen;
    }

    QString m_service;
    QString m_fallbackFilePath;
    std::unique_ptr<platform::SecureStorage> m_chosen;
};

} // namespace

std::shared_ptr<platform::SecureStorage> createSecureStorage(const QString& service, const QString& fallbackFilePath)
{
    return std::make_shared<StoreChosenOnFirstUse>(service, fallbackFilePath);
}

} // namespace orvane::secure_storage
