#pragma once
// The staff user directory for the life of the program: every account of
// "Users" as last loaded, the search and the key filter, and the changes an
// administrator makes (ban, token balance, personal agent key). Operations
// never throw: a failure is the returned message or flag. The personal key is
// a secret of its user: nothing here logs it, and screens show its fingerprint.

#include "controller/user_admin_controller/user_admin_neighbours.h"
#include "services/account/user_admin_directory_helper.h"

#include <QObject>
#include <QPointer>

class ControllerUserAdmin : public QObject {
    Q_OBJECT
public:
    explicit ControllerUserAdmin(UserAdminNeighbours neighbours);

    const QList<UserModel>& users() const { return m_users; }
    const QString& query() const { return m_query; }
    UserAdminKeyFilter keyFilter() const { return m_keyFilter; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& errorText() const { return m_errorText; }

    QCoro::Task<void> loadUsers(bool force = false);
    void setQuery(const QString& query);
    void setKeyFilter(UserAdminKeyFilter filter);
    QList<UserModel> visibleUsers() const;
    int withKeyCount() const;
    int withoutKeyCount() const;

    QCoro::Task<std::optional<QString>> setBanned(bool banned, QString uid);
    QCoro::Task<std::optional<QString>> setTokenBalance(qint64 amount, UserAdminTokenMode mode, QString note, QString uid);
    QCoro::Task<bool> setCursorApiKey(QString key, QString uid);
    QCoro::Task<bool> clearCursorApiKey(QString uid);

    static inline const QString notAllowedText = QStringLiteral("Not allowed");
    static inline const QString timeFallbackText =
        QStringLiteral("The network time could not be read; the device's time was used.");

Q_SIGNALS:
    void changed();

private:
    struct Replacement {
        bool clearCursorKey = false;
        std::optional<bool> isBanned;
        std::optional<QString> personalCursorApiKey;
        std::optional<qint64> tokenBalance;
        std::optional<QDateTime> updatedAt;
    };
    QList<UserModel> searchMatched() const;
    void replaceListedUser(const QString& uid, const Replacement& change);
    QCoro::Task<bool> writeCursorApiKey(QString key, QString uid);
    // The network time, else the device's (and the fallback is said in errorText).
    QCoro::Task<QDateTime> now(bool noteFallback);
    UserRole actingRole();

    UserAdminNeighbours m_neighbours;
    QList<UserModel> m_users;
    QString m_query;
    UserAdminKeyFilter m_keyFilter = UserAdminKeyFilter::all;
    bool m_loading = false;
    std::optional<QString> m_errorText;
};
