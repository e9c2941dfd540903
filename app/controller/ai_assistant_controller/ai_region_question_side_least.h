#pragma once
// Least form of the Firebase region choice until the Firebase bridge work
// lands: no question is a region question, so nothing is resumed and no note
// is left for the agent.

#include "controller/ai_assistant_controller/ai_assistant_agent_questions.h"

class AiRegionQuestionSideLeast final : public AiRegionQuestionSide {
public:
    bool isRegionQuestion(const QString&) override { return false; }
    QCoro::Task<void> resumePendingWorkAfterRegionAnswer(QString, AiQuestionPrompt) override { co_return; }
    std::optional<QString> continuationNote() override { return std::nullopt; }
    void clearContinuationNote() override {}
};
