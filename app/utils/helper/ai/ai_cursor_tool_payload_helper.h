#pragma once
// Reading the agent's "tool_call" messages.

#include <QString>
#include <QVariantMap>

#include <optional>

namespace AiCursorToolPayloadHelper {
// The payload's trimmed "name"; else the "name" or "type" of a "tool_call"
// object; else "tool_type"; else none.
std::optional<QString> readToolName(const QVariantMap& payload);
} // namespace AiCursorToolPayloadHelper
