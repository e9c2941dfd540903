#pragma once
// The rules of the staff user directory: names, initials, search, the key
// filter, who may ban whom, the personal agent key's fingerprint and token
// amounts typed by an administrator. The key is a secret of its user: only
// its fingerprint is ever shown, and nothing here logs it.

#include "model/account/user_model.h"

#include <QString>

#include <optional>

enum class UserAdminKeyFilter { all, withKey, withoutKey };
enum class UserAdminTokenMode { set, add, subtract };

class UserAdminDirectoryHelper {
public:
    static QString modeWord(UserAdminTokenMode mode);
    static QString roleLabel(UserRole role);
    static bool hasKey(const UserModel& user);

    static QString displayName(const UserModel& user);
    static QString email(const UserModel& user);
    static QString initials(const UserModel& user);
    static bool matchesQuery(const QString& query, const UserModel& user);
    static bool matchesKeyFilter(UserAdminKeyFilter filter, const UserModel& user);
    static bool compareByName(const UserModel& a, const UserModel& b);
    static bool canBanTarget(UserRole actingRole, const QString& actingUid, const UserModel& target);
    // "Not set"; "••••" up to 10 characters; else the ends around "…".
    static QString cursorKeyFingerprint(const std::optional<QString>& key);
    // Digits with an optional sign, after dropping white space, commas and
    // underscores; none for anything else or outside 64 bits.
    static std::optional<qint64> parseTokenAmount(const QString& text);

    UserAdminDirectoryHelper() = delete;
};
