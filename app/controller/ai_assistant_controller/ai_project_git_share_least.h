#pragma once
// Least form of the project's share after AI turns until the project's source
// control can share versions: there is nothing to share yet, so every share
// completes at once without a failure (the turns' files stay saved on disk).

#include "controller/ai_assistant_controller/ai_save_coordinator.h"

class AiProjectGitShareLeast final : public AiProjectShare {
public:
    QCoro::Task<std::optional<QString>> shareAfterAiTurn() override { co_return std::nullopt; }
};
