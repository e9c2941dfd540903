#pragma once
// What the update controller reads from and tells to other features.

#include "services/app_update/app_auto_update_helper.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class AppUpdateNeighbours {
public:
    virtual ~AppUpdateNeighbours() = default;
    // The installed version (AppVersion::currentVersion; throws when unreadable).
    virtual QString currentVersion() = 0;
    // From the remote configuration: the lowest version allowed, the
    // installer's link, its SHA-256 digest and its size in bytes (0 when the
    // release published none).
    virtual QString requiredVersion() = 0;
    virtual QString downloadUrl() = 0;
    virtual QString downloadSha256() = 0;
    virtual qint64 downloadSize() = 0;
    // A chat turn runs, a prompt queue is processed, or prompts wait in a chat.
    virtual bool hasPendingChatTurnWork() = 0;
    virtual void markOnlineFromTraffic() = 0;
    // Calls `listener` whenever a new remote configuration is applied, until
    // `context` goes.
    virtual QMetaObject::Connection listenToConfig(QObject* context, std::function<void()> listener) = 0;
    // The per-installation record "last_changelog_seen_version".
    virtual std::optional<QString> lastChangelogSeenVersion() = 0;
    virtual void setLastChangelogSeenVersion(const QString& version) = 0;
    // The physical update.
    virtual QCoro::Task<void> downloadAndInstall(QString link, QString sha256, qint64 size,
                                                 AppUpdateProgressCallback onProgress) = 0;
    // Starts the new program and ends this one; throws when it cannot start.
    virtual void relaunchApp() = 0;
};
