#pragma once
// The reasoning-effort scale shared by the model settings and the turn.

#include <QString>

#include <optional>

enum class AiModelEffort { low, medium, high, extraHigh, max };

namespace AiModelEffortX {
// The stored id: the value's name.
QString id(AiModelEffort effort);
// Exact, case-sensitive; everything unknown (or none) reads as medium.
AiModelEffort fromId(const std::optional<QString>& id);
} // namespace AiModelEffortX
