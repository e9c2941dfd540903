#pragma once
// The workbench session as the assistant's edit baselines read it; registered
// for the application while the session lives.

#include "controller/ide_session_controller/ai_baseline_workbench.h"

class ControllerIdeSession;

class IdeSessionAiBaselines final : public AiBaselineWorkbench {
public:
    explicit IdeSessionAiBaselines(ControllerIdeSession& session);
    ~IdeSessionAiBaselines() override;
    IdeSessionAiBaselines(const IdeSessionAiBaselines&) = delete;
    IdeSessionAiBaselines& operator=(const IdeSessionAiBaselines&) = delete;

    std::optional<QString> projectRoot() override;
    FileBaselines reviewBaselines() override;
    std::optional<QString> syncedCleanContent(const QString& path) override;

private:
    ControllerIdeSession& m_session;
};
