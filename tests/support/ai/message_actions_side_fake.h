#pragma once
// The message actions' account, editor lock, feedback store and sidecar:
// plain fields a test sets; the store keeps submitted documents by message
// id and answers "already exists" for a second one.

#include "controller/ai_assistant_controller/turn/ai_message_actions_side.h"

#include <QHash>
#include <QStringList>

class FakeMessageActionsSide final : public AiMessageActionsSide {
public:
    bool isSignedInMember() const override { return signedIn; }
    std::optional<QString> signedInUserId() const override
    {
        return signedIn ? std::optional(QStringLiteral("user-1")) : std::nullopt;
    }
    bool canEditProject() const override { return canEdit; }
    QCoro::Task<bool> feedbackExists(QString messageId) override { co_return stored.contains(messageId); }
    QCoro::Task<AiResponseFeedbackSubmitResult> submitFeedback(AiResponseFeedbackSubmission submission) override
    {
        if (failSubmit)
            co_return AiResponseFeedbackSubmitResult::failed;
        const QString messageId = submission.messageId.trimmed();
        if (stored.contains(messageId))
            co_return AiResponseFeedbackSubmitResult::alreadyExists;
        stored.insert(messageId, AiResponseFeedbackHelper::record(submission, QDateTime::currentDateTimeUtc()));
        co_return AiResponseFeedbackSubmitResult::success;
    }
    QCoro::Task<void> closeAgent(QString agentId) override
    {
        closedAgents << agentId;
        co_return;
    }

    bool signedIn = true;
    bool canEdit = true;
    bool failSubmit = false;
    QHash<QString, QVariantMap> stored;
    QStringList closedAgents;
};
