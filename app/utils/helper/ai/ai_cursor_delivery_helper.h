#pragma once
// The user-facing text for an internal delivery failure.
// Least form until the agent run helpers land: one generic message.

#include <QString>

namespace AiCursorDeliveryHelper {

inline QString userMessageFor(const QString&)
{
    return QStringLiteral("The assistant could not deliver a reply. Please try again.");
}

} // namespace AiCursorDeliveryHelper
