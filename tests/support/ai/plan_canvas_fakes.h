#pragma once
// A plan card's host for tests whose chats hold no plan: the card shows
// nothing, rewriting and ticking do nothing, and building refuses.

#include "widgets/project_editor_view/ai_assistant/cards/ai_plan_canvas_host.h"

class FakeNoPlanCanvasHost final : public AiPlanCanvasHost {
public:
    bool canBuildPlanForMessage(const QString&) const override { return false; }
    std::optional<QString> planBodyForMessage(const QString&) const override { return std::nullopt; }
    void updatePlanBodyForMessage(const QString&, const QString&) override {}
    void togglePlanChecklistItem(const QString&, int) override {}
    bool isSelectedChatTurnBusy() const override { return false; }
    QCoro::Task<std::optional<QString>> buildPlanFromMessage(QString, bool) override
    {
        co_return QStringLiteral("No reviewable plan on this message.");
    }
};
