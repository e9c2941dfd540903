#pragma once
// The project's share after AI turns: the project git controller saves the
// turn's edits as a version and shares it.

#include "controller/ai_assistant_controller/project/ai_save_coordinator.h"

class AiProjectGitShare final : public AiProjectShare {
public:
    QCoro::Task<std::optional<QString>> shareAfterAiTurn() override;
};
