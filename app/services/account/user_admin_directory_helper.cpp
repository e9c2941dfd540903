// The rules of the staff user directory.
#include "services/account/user_admin_directory_helper.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

bool isAdministrator(UserRole role)
{
    return role == UserRole::admin || role == UserRole::superAdmin;
}

} // namespace

QString UserAdminDirectoryHelper::modeWord(UserAdminTokenMode mode)
{
    switch (mode) {
    case UserAdminTokenMode::set: return QStringLiteral("set");
    case UserAdminTokenMode::add: return QStringLiteral("add");
    case UserAdminTokenMode::subtract: return QStringLiteral("subtract");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers
    // that check enum switches can point out an enumerator added without a word here.
    return QStringLiteral("set");
}

QString UserAdminDirectoryHelper::roleLabel(UserRole role)
{
    switch (role) {
    case UserRole::superAdmin: return QStringLiteral("Super admin");
    case UserRole::admin: return QStringLiteral("Admin");
    case UserRole::accountant: return QStringLiteral("Accountant");
    case UserRole::dev: return QStringLiteral("Dev");
    case UserRole::salesManager: return QStringLiteral("Sales manager");
    case UserRole::sales: return QStringLiteral("Sales");
    case UserRole::member: return QStringLiteral("Member");
    }
    return QStringLiteral("Member");
}

bool UserAdminDirectoryHelper::hasKey(const UserModel& user)
{
    return personalCursorApiKeyIsSet(user.personalCursorApiKey);
}

// Falls from the trimmed name to the email, then the uid, then "User", so the result is never
// empty. Initials and the sort order build on it and therefore follow the same fallbacks.
QString UserAdminDirectoryHelper::displayName(const UserModel& user)
{
    const QString name = user.userProvider ? user.userProvider->displayName.trimmed() : QString();
    if (!name.isEmpty())
        return name;
    const QString mail = email(user);
    if (!mail.isEmpty())
        return mail;
    const QString uid = user.uid();
    return uid.isEmpty() ? QStringLiteral("User") : uid;
}

QString UserAdminDirectoryHelper::email(const UserModel& user)
{
    // A missing provider, a missing address and a blank one all come out as an empty string, so
    // callers need one test.
    return user.userProvider ? user.userProvider->email.value_or(QString()).trimmed() : QString();
}

// Takes the first two words, not the first and last: "sales desk north" gives "SD". A single word
// gives its first two letters, so "support" gives "SU".
QString UserAdminDirectoryHelper::initials(const UserModel& user)
{
    const QStringList words =
        displayName(user).trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // displayName is not empty, but it returns the uid untrimmed, so a uid of white space alone
    // leaves no words.
    if (words.isEmpty())
        return QStringLiteral("?");
    if (words.size() == 1)
        return words.first().left(2).toUpper();
    return (words.at(0).left(1) + words.at(1).left(1)).toUpper();
}

// Looks for the query as one piece of text inside the user's joined fields, ignoring case; the
// words of a query are not searched separately. The role is present both as its label and as
// userRoleText gives it, so either form finds the user.
bool UserAdminDirectoryHelper::matchesQuery(const QString& query, const UserModel& user)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return true;
    QStringList parts{user.userProvider ? user.userProvider->displayName : QString(), email(user), user.uid(),
                      roleLabel(user.userRole), userRoleText(user.userRole)};
    if (user.isBanned)
        parts << QStringLiteral("banned");
    return parts.join(QLatin1Char(' ')).toLower().contains(needle);
}

bool UserAdminDirectoryHelper::matchesKeyFilter(UserAdminKeyFilter filter, const UserModel& user)
{
    switch (filter) {
    case UserAdminKeyFilter::all: return true;
    case UserAdminKeyFilter::withKey: return hasKey(user);
    case UserAdminKeyFilter::withoutKey: return !hasKey(user);
    }
    return true;
}

bool UserAdminDirectoryHelper::compareByName(const UserModel& a, const UserModel& b)
{
    // The strict comparison answers false both ways for names that differ only in case, as sorting
    // requires. Such users count as equal, so only a stable sort keeps their order.
    return displayName(a).toLower() < displayName(b).toLower();
}

// Administrators may ban others but not themselves, and a super admin can be banned only by
// another super admin. An admin may ban another admin.
bool UserAdminDirectoryHelper::canBanTarget(UserRole actingRole, const QString& actingUid, const UserModel& target)
{
    if (!isAdministrator(actingRole))
        return false;
    const QString targetUid = target.uid().trimmed();
    if (targetUid.isEmpty() || targetUid == actingUid)
        return false;
    if (target.userRole == UserRole::superAdmin && actingRole != UserRole::superAdmin)
        return false;
    return true;
}

QString UserAdminDirectoryHelper::cursorKeyFingerprint(const std::optional<QString>& key)
{
    const QString trimmed = key.value_or(QString()).trimmed();
    const qsizetype n = trimmed.size();
    if (n == 0)
        return QStringLiteral("Not set");
    if (n <= 10)
        return QStringLiteral("\u2022\u2022\u2022\u2022");
    if (n <= 18) {
        // A third of the length, held between 4 and 6, is shown at each end: 11 characters give k
        // = 4 (11 / 3 is 3, raised to 4), 15 give 5 and 18 give 6.
        const qsizetype k = std::clamp<qsizetype>(n / 3, 4, 6);
        return trimmed.left(k) + QStringLiteral("\u2026") + trimmed.right(k);
    }
    return trimmed.left(10) + QStringLiteral("\u2026") + trimmed.right(8);
}

std::optional<qint64> UserAdminDirectoryHelper::parseTokenAmount(const QString& text)
{
    QString rest;
    // Separators are dropped wherever they stand, without checking the grouping: "1,250_000" and
    // "12,50000" both read as 1250000, and "+ 500" becomes "+500".
    for (const QChar c : text)
        if (!c.isSpace() && c != QLatin1Char(',') && c != QLatin1Char('_'))
            rest.append(c);
    if (rest.isEmpty())
        return std::nullopt;
    // Only ASCII digits pass, with at least one required, so "12.5" and a lone "-" are refused.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(rest).hasMatch())
        return std::nullopt;
    // The pattern sets no limit on length, so the conversion itself reports overflow:
    // 9223372036854775808 matches but is one too large.
    bool ok = false;
    const qint64 value = rest.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}
