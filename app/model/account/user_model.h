#pragma once
// The signed-in user's document in memory. Stand-in until the account issue
// lands: only the fields that navigation reads.

#include "model/account/user_role.h"

#include <QString>

struct UserModel {
    QString uid;
    QString provider;
    UserRole role = UserRole::member;
    bool isBanned = false;
};
