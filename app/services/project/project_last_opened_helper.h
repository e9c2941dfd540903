#pragma once
// When this member last opened a project on this computer, kept in the local
// store under "project_last_opened_" + project id + "_" + uid as a local
// ISO-8601 date-time without a zone.

#include <QDateTime>
#include <QString>

#include <optional>

class GetStorageHelper;

namespace ProjectLastOpenedHelper {

inline constexpr const char* prefix = "project_last_opened_";

QString storageKeyPrefix(const QString& projectId);
std::optional<QDateTime> lastOpenedAt(GetStorageHelper& storage, const QString& uid, const QString& projectId);
void recordOpened(GetStorageHelper& storage, const QString& uid, const QString& projectId);
std::optional<QString> projectIdFromStorageKey(const QString& key, const QString& uid);

} // namespace ProjectLastOpenedHelper
