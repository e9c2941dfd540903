#pragma once
// Stand-in for the assistant's plan keeping until it lands: no chat has a
// plan, so the plan card shows nothing; rewriting and building do nothing.

#include "widgets/project_editor_view/ai_assistant/cards/ai_plan_canvas_host.h"

class AiPlanCanvasNoPlan final : public AiPlanCanvasHost {
    Q_OBJECT
public:
    using AiPlanCanvasHost::AiPlanCanvasHost;

    static AiPlanCanvasNoPlan& application();

    bool canBuildPlanForMessage(const QString&) const override { return false; }
    std::optional<QString> planBodyForMessage(const QString&) const override { return std::nullopt; }
    void updatePlanBodyForMessage(const QString&, const QString&) override {}
    void togglePlanChecklistItem(const QString&, int) override {}
    bool isSelectedChatTurnBusy() const override { return false; }
    QCoro::Task<std::optional<QString>> buildPlanFromMessage(QString, bool) override;
};
