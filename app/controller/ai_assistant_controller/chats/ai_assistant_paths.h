#pragma once
// Document-store paths of a project's chats and messages. Empty (or none)
// whenever an id they need is missing, so callers never write to a
// half-formed path.

#include "infra/app_constant/app_constant.h"

#include <QString>

#include <optional>

namespace AiAssistantPaths {

// "Projects/{projectId}", or empty without a project.
inline QString projectBasePath(const QString& projectId)
{
    return projectId.isEmpty() ? QString() : AppConstant::projectsCollection + QLatin1Char('/') + projectId;
}

inline QString chatsPath(const QString& projectId)
{
    const QString base = projectBasePath(projectId);
    return base.isEmpty() ? QString() : base + QLatin1Char('/') + AppConstant::chatsCollection;
}

inline std::optional<QString> messagesPathForChat(const QString& projectId, const std::optional<QString>& chatId)
{
    const QString chats = chatsPath(projectId);
    if (!chatId || chatId->isEmpty() || chats.isEmpty())
        return std::nullopt;
    return chats + QLatin1Char('/') + *chatId + QLatin1Char('/') + AppConstant::chatMessagesCollection;
}

} // namespace AiAssistantPaths
