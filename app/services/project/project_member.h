#pragma once
// The signed-in user, as the project flows see them.

#include "model/account/user_role.h"

#include <QString>

#include <optional>

class ProjectMember {
public:
    virtual ~ProjectMember() = default;
    // Empty: nobody is signed in.
    virtual QString memberUid() = 0;
    // None: nobody is signed in.
    virtual std::optional<UserRole> userRole() = 0;
};
