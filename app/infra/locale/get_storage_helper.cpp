// The local key-value store: small values that survive a restart on this computer.
#include "infra/locale/get_storage_helper.h"

#include "infra/disk_space/disk_space_exception_helper.h"
#include "infra/disk_space/disk_space_notice_helper.h"
#include "infra/error/error_text.h"
#include "infra/file_system/file_system_exception.h"
#include "infra/settings/app_paths.h"

#include <QDebug>

namespace {

// The handler can run long after the call that made it, once a background write has failed. It
// captures the bare pointer, so `operation` must outlive it; the string literals passed below do.
KeyValueContainer::FailureHandler reportFailure(const char* operation)
{
    return [operation](const std::exception_ptr& error) {
        qWarning().noquote() << QStringLiteral("GetStorageHelper.%1 failed: ").arg(QLatin1String(operation))
                + ErrorText::of(error);
        if (DiskSpaceExceptionHelper::isDiskFull(error))
            DiskSpaceNoticeHelper::maybeNotifyUser();
    };
}

} // namespace

GetStorageHelper::GetStorageHelper(QString folder, KeyValueContainer::Writer writer)
    : m_folder(std::move(folder))
    , m_writer(std::move(writer))
    , m_local(std::make_unique<KeyValueContainer>(QString::fromLatin1(localStorageName)))
    , m_user(std::make_unique<KeyValueContainer>(QString::fromLatin1(userStorageName)))
{
}

GetStorageHelper::~GetStorageHelper()
{
    // Both containers still exist here, since members are destroyed after this body.
    flush();
}

QCoro::Task<void> GetStorageHelper::init()
{
    // Once ready, a further call does nothing; after a failure, a further call tries again.
    // Nothing in this body is awaited, so the work is done by the time the call returns.
    if (m_ready)
        co_return;
    try {
        const QString folder = m_folder.isEmpty() ? AppPaths::dataDir() : m_folder;
        if (!AppPaths::ensureDir(folder))
            throw FileSystemException(QStringLiteral("Cannot create the storage folder"), folder);
        // Each container gets its own copy of the writer, which leaves m_writer usable for a
        // retry. If the second open throws, localStorage is already open and stays so, and a retry
        // passes over it.
        m_local->open(folder, m_writer);
        m_user->open(folder, m_writer);
        m_ready = true;
    } catch (const std::exception& e) {
        qWarning().noquote() << ErrorText::of(e);
    }
}

bool GetStorageHelper::isReady() const
{
    return m_ready;
}

void GetStorageHelper::setByKey(const QString& key, const QVariant& value)
{
    m_local->write(key, value, reportFailure("setByKey"));
}

QVariant GetStorageHelper::getByKey(const QString& key) const
{
    return m_local->read(key);
}

void GetStorageHelper::setUserModel(const QVariantMap& user)
{
    m_user->write(QString::fromLatin1(userModelKey), user, reportFailure("setUserModel"));
}

std::optional<QVariantMap> GetStorageHelper::getUserModel() const
{
    const QVariant value = m_user->read(QString::fromLatin1(userModelKey));
    // A cleared entry reads back as an invalid QVariant, so it fails this test just as an absent
    // key does.
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

void GetStorageHelper::clearUserModel()
{
    m_user->write(QString::fromLatin1(userModelKey), QVariant(), reportFailure("clearUserModel"));
}

void GetStorageHelper::flush()
{
    m_local->flush();
    m_user->flush();
}
