// The application's side of the message actions: the account controller,
// the project editor lock and the document store's feedback collection.

#include "controller/ai_assistant_controller/turn/ai_message_actions_side.h"

#include "services/ai/agent/cursor_agent_runtime.h"
#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/project_editor_lock_controller/controller_project_editor_lock.h"
#include "services/ai/agent/cursor_agent_service.h"

#include <QDebug>

namespace {

class ApplicationMessageActionsSide final : public AiMessageActionsSide {
public:
    // Also false while the account has no user model, even if it reports a signed-in user.
    bool isSignedInMember() const override
    {
        const ControllerAccount& account = appContainer().read(controllerAccount);
        return account.userModel().has_value() && account.isUserSignedIn() && !account.isUserGuest();
    }
    // A blank uid counts as no user, so callers never get an id consisting only of spaces.
    std::optional<QString> signedInUserId() const override
    {
        const std::optional<UserModel>& user = appContainer().read(controllerAccount).userModel();
        if (!user || user->uid().trimmed().isEmpty())
            return std::nullopt;
        return user->uid();
    }
    bool canEditProject() const override { return appContainer().read(projectEditorLockController).canEditProject(); }
    // Hands the helper's task on without awaiting it here, so a failure of the lookup surfaces
    // where the caller awaits.
    QCoro::Task<bool> feedbackExists(QString messageId) override
    {
        return AiResponseFeedbackHelper::existsForMessage(std::move(messageId));
    }
    QCoro::Task<AiResponseFeedbackSubmitResult> submitFeedback(AiResponseFeedbackSubmission submission) override
    {
        return AiResponseFeedbackHelper::submit(std::move(submission));
    }
    // The id is taken by value so that the coroutine frame owns it while the close request is
    // suspended.
    QCoro::Task<void> closeAgent(QString agentId) override
    {
        auto closing = appContainer().read(cursorAgentRuntime).service().closeAgent(agentId);
        co_await closing;
    }
};

} // namespace

// Created on first use and deliberately not deleted, so the reference stays valid until the
// process ends, even for code that runs during static destruction.
AiMessageActionsSide& AiMessageActionsSide::application()
{
    static ApplicationMessageActionsSide* side = new ApplicationMessageActionsSide;
    return *side;
}
