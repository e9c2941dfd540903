/*
 * Converts roles to and from their stored text through one table and decides three permissions by
 * the role alone. Text that matches no row reads as member.
 */
#include "model/account/user_role.h"

#include <array>
#include <utility>

namespace {

// The texts must stay lower case, because the reader lowers only its input before comparing.
constexpr std::array<std::pair<UserRole, const char*>, 7> roles = {{
    {UserRole::superAdmin, "superadmin"},
    {UserRole::admin, "admin"},
    {UserRole::accountant, "accountant"},
    {UserRole::dev, "dev"},
    {UserRole::salesManager, "salesmanager"},
    {UserRole::sales, "sales"},
    {UserRole::member, "member"},
}};

} // namespace

QString userRoleText(UserRole role)
{
    for (const auto& [value, text] : roles)
        if (value == role)
            return QString::fromLatin1(text);
    return QStringLiteral("member");
}

UserRole userRoleFromString(const std::optional<QString>& text)
{
    if (!text)
        return UserRole::member;
    // "ADMIN" matches admin, but " admin" gives member, since spaces are not trimmed.
    const QString folded = text->toLower();
    for (const auto& [value, stored] : roles)
        if (folded == QLatin1String(stored))
            return value;
    return UserRole::member;
}

bool userRoleCanDeleteProject(UserRole role)
{
    // Roles are listed one by one, so a role added later is refused until it is named here.
    return role == UserRole::member || role == UserRole::admin || role == UserRole::superAdmin;
}

bool userRoleCanLoadExistingProject(UserRole role)
{
    return role == UserRole::admin || role == UserRole::superAdmin;
}

bool userRoleCanChooseLocalProjectDelete(UserRole role)
{
    return role == UserRole::dev || role == UserRole::admin || role == UserRole::superAdmin;
}
