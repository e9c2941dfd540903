#pragma once
// Whether a user may use the AI assistant now.

#include <QDateTime>
#include <QString>

#include <optional>

class UserModel;

class AiAccessHelper {
public:
    // What the composer shows a user without AI access.
    static inline const QString lockedText = QStringLiteral("Subscribe to an AI plan to unlock chat");

    // False without a user and for a banned one; true with a personal agent
    // key, for the roles dev, admin and superAdmin, and while the user's AI
    // access ends after `now`.
    static bool hasActiveAiAccess(const QDateTime& now, const UserModel* user);

    AiAccessHelper() = delete;
};
