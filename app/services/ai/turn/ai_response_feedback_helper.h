#pragma once
// Feedback on one of the assistant's answers (like or dislike, with an
// optional comment), stored once per answer in the document store at
// "AI/agent/feedback/<answer id>". The record is created only when none
// exists for the answer; nothing ever changes it afterwards.

#include "model/ai/ai_response_feedback_rating.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

enum class AiResponseFeedbackSubmitResult { success, alreadyExists, failed };

// What one submit sends.
struct AiResponseFeedbackSubmission {
    QString agentMode;
    QString chatId;
    AiResponseFeedbackRating rating = AiResponseFeedbackRating::like;
    QString comment;
    bool hadFileChanges = false;
    QString messageId;
    QString modelTier;
    QString projectId;
    QString responseText;
    std::optional<QString> userMessageId;
    QString userUid;
};

namespace AiResponseFeedbackHelper {

inline constexpr qsizetype responseSummaryLimit = 500;

// The stored record: "type", "userUid", "feedback" {"rating", "comment" when
// not blank}, "createdAt", "messageId", "hadFileChanges", and the trimmed
// "projectId", "chatId", "userMessageId", "agentMode", "modelTier" and
// "responseSummary" (500 characters and "…" at most) when not blank.
QVariantMap record(const AiResponseFeedbackSubmission& submission, const QDateTime& createdAt);

// Failed for a blank message id; otherwise the record is created under the
// trimmed id unless one is there: success, alreadyExists or failed (also on
// any error, printed as "AiResponseFeedbackHelper.submit: " and the error).
QCoro::Task<AiResponseFeedbackSubmitResult> submit(AiResponseFeedbackSubmission submission);

// Whether feedback is stored for the answer; false for a blank id and on a
// read error (printed as "AiResponseFeedbackHelper.existsForMessage: " and
// the error).
QCoro::Task<bool> existsForMessage(QString messageId);

} // namespace AiResponseFeedbackHelper
