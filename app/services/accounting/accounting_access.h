#pragma once
// Who may open the accounting screen: accountants, admins and super admins.
// The document store's rules hold the same line for the data itself.

#include "model/account/user_role.h"

namespace AccountingAccess {

inline bool roleMayOpen(UserRole role)
{
    return role == UserRole::accountant || role == UserRole::admin || role == UserRole::superAdmin;
}

} // namespace AccountingAccess
