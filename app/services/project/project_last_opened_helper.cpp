// When this member last opened a project on this computer, kept in the local store.
#include "services/project/project_last_opened_helper.h"

#include "infra/locale/get_storage_helper.h"
#include "infra/clock/app_clock.h"

namespace ProjectLastOpenedHelper {

// Builds, reads and takes apart one storage key per project and member. recordOpened and
// lastOpenedAt both append the uid to the prefix made here, and projectIdFromStorageKey undoes
// that same form, so the three must change together.
QString storageKeyPrefix(const QString& projectId)
{
    return QLatin1String(prefix) + projectId + QLatin1Char('_');
}

std::optional<QDateTime> lastOpenedAt(GetStorageHelper& storage, const QString& uid, const QString& projectId)
{
    if (uid.isEmpty() || projectId.isEmpty())
        return std::nullopt;
    const QVariant value = storage.getByKey(storageKeyPrefix(projectId) + uid);
    if (value.isNull())
        return std::nullopt;
    // The stored text carries no zone, so Qt reads it as local time, which matches the local time
    // recordOpened writes.
    const QDateTime parsed = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

void recordOpened(GetStorageHelper& storage, const QString& uid, const QString& projectId)
{
    if (uid.isEmpty() || projectId.isEmpty())
        return;
    const QDateTime now = AppClock::instance().nowUtc().toLocalTime();
    storage.setByKey(storageKeyPrefix(projectId) + uid,
                     now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
}

std::optional<QString> projectIdFromStorageKey(const QString& key, const QString& uid)
{
    const QString start = QLatin1String(prefix);
    const QString end = QLatin1Char('_') + uid;
    // The length test stops prefix and suffix from sharing an underscore: with uid "u1", the key
    // "project_last_opened_u1" passes both text tests but has 22 characters, not the 23 needed.
    if (!key.startsWith(start) || !key.endsWith(end) || key.size() < start.size() + end.size())
        return std::nullopt;
    const QString id = key.mid(start.size(), key.size() - start.size() - end.size());
    if (id.trimmed().isEmpty())
        return std::nullopt;
    return id;
}

} // namespace ProjectLastOpenedHelper
