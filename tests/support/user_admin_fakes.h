/*
 * Tests set the public fields to choose what the administration sees, then read the recorded lists
 * and counts to check what it did. Calls that change an account are written down as short strings
 * or pairs in the order they came, and the backend's tasks finish without waiting. The session and
 * the backend share no state, so a change sent to one does not show up in the other.
 */
#pragma once
// The user administration's neighbours for tests: the signed-in
// administrator (recording what reaches their own account) and a backend of
// fixed documents and replies that records every write and call.

#include "controller/user_admin_controller/user_admin_neighbours.h"
#include "remote/services/orvane_callable_exception.h"

#include <QStringList>

#include <stdexcept>

// A directory document of `uid` with `role`, named after the uid.
inline QVariantMap userAdminAccount(const QString& uid, const QString& role, QVariantMap extra = {})
{
    // The arguments are inserted last, so they win over the same keys in `extra`: a "userRole"
    // given there is replaced by `role`.
    extra.insert("uid", uid);
    extra.insert("userProvider", QVariantMap{{"uid", uid}, {"displayName", uid}, {"email", uid + "@example.com"}});
    extra.insert("userRole", role);
    return extra;
}

class FakeUserAdminSession final : public UserAdminSession {
public:
    // Nobody is signed in until the test sets `user`.
    std::optional<UserModel> actingUser() override { return user; }
    void applyTokenBalance(qint64 balance) override { applied << QStringLiteral("balance %1").arg(balance); }
    // A bool is formatted as a number, so a ban is recorded as "banned 1" and its lifting as
    // "banned 0".
    void applyBanned(bool banned) override { applied << QStringLiteral("banned %1").arg(banned); }
    void applyCursorApiKey(const QString& key) override { applied << QStringLiteral("key ") + key; }

    std::optional<UserModel> user;
    QStringList applied;
};

class FakeUserAdminBackend final : public UserAdminBackend {
public:
    QCoro::Task<std::optional<QList<QVariantMap>>> readUsers() override
    {
        ++reads;
        co_return documents;
    }
    QCoro::Task<bool> mergeUser(QString uid, QVariantMap fields) override
    {
        // The write is recorded even when writeSucceeds is false, so a test can check what a
        // failed save tried to store.
        merges.append({uid, fields});
        co_return writeSucceeds;
    }
    QCoro::Task<Reply> setBanned(QString uid, bool banned) override
    {
        // Recorded before the throw, so a refused call is still listed: banning "u1" leaves "ban
        // u1 1".
        calls << QStringLiteral("ban %1 %2").arg(uid).arg(banned);
        if (throwCallable)
            throw OrvaneCallableException(QStringLiteral("permission-denied"), QStringLiteral("Only a super admin."));
        co_return reply;
    }
    QCoro::Task<Reply> setTokenBalance(QString uid, QString mode, qint64 amount, QString note) override
    {
        // throwCallable plays no part here. An amount of 50 for "u1" with mode "add" and note
        // "gift" reads "balance u1 add 50 gift".
        calls << QStringLiteral("balance %1 %2 %3 %4").arg(uid, mode).arg(amount).arg(note);
        co_return reply;
    }
    QCoro::Task<QDateTime> networkNowUtc() override
    {
        if (clockFails)
            throw std::runtime_error("Missing Date header");
        co_return network;
    }
    QDateTime localNowUtc() override { return local; }
    // A plain marker text that a test can look for in the recorded merges.
    QVariant fieldRemoval() override { return QStringLiteral("<removed>"); }

    // Starts as nullopt, which readUsers() hands on as distinct from an empty list of users.
    std::optional<QList<QVariantMap>> documents;
    int reads = 0;
    QList<std::pair<QString, QVariantMap>> merges;
    bool writeSucceeds = true;
    QStringList calls;
    Reply reply = QVariantMap{{"ok", true}};
    bool throwCallable = false;
    bool clockFails = false;
    // The two clocks differ by five minutes, 9:00 against 9:05, so a result shows which of them
    // was used.
    QDateTime network = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
    QDateTime local = QDateTime(QDate(2025, 3, 1), QTime(9, 5), Qt::UTC);
};

