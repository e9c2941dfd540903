// Whether a user may use the AI assistant now.
#include "services/ai/billing/ai_access_helper.h"

#include "model/account/user_model.h"

bool AiAccessHelper::hasActiveAiAccess(const QDateTime& now, const UserModel* user)
{
    // The ban is checked first, so neither a personal key nor an admin role lets a banned user
    // through.
    if (!user || user->isBanned)
        return false;
    if (personalCursorApiKeyIsSet(user->personalCursorApiKey))
        return true;
    switch (user->userRole) {
    case UserRole::dev:
    case UserRole::admin:
    case UserRole::superAdmin:
        return true;
    default:
        break;
    }
    // The comparison is strict: access that ends exactly at now has ended, and an unset end gives
    // false.
    return user->aiAccessExpiresAt && *user->aiAccessExpiresAt > now;
}
