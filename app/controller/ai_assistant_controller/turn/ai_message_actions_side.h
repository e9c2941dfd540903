#pragma once
// What the message and chat actions need outside the assistant: the
// signed-in account, the project's editor lock, the store of response
// feedback and the agent sidecar.
// The application's form reads the account and lock controllers and the
// document store (ai_message_actions_app_side.cpp); tests give their own.

#include "services/ai/turn/ai_response_feedback_helper.h"

#include <QCoro/QCoroTask>

#include <QString>
#include <QVariantMap>

#include <optional>

class AiMessageActionsSide {
public:
    virtual ~AiMessageActionsSide() = default;
    // Signed in and not a guest.
    virtual bool isSignedInMember() const = 0;
    virtual std::optional<QString> signedInUserId() const = 0;
    // The editor lock has a session user who opened the project as support
    // or holds the role "edit" or "owner".
    virtual bool canEditProject() const = 0;
    // Whether the store holds feedback for the reply (may throw).
    virtual QCoro::Task<bool> feedbackExists(QString messageId) = 0;
    // Stores the feedback under the reply's id only when none exists.
    virtual QCoro::Task<AiResponseFeedbackSubmitResult> submitFeedback(AiResponseFeedbackSubmission submission) = 0;

    // Closes the agent at the sidecar (a deleted chat's; may throw).
    virtual QCoro::Task<void> closeAgent(QString agentId) = 0;

    static AiMessageActionsSide& application();

protected:
    AiMessageActionsSide() = default;
    AiMessageActionsSide(const AiMessageActionsSide&) = default;
    AiMessageActionsSide& operator=(const AiMessageActionsSide&) = default;
};
