// Feedback on one of the assistant's answers (like or dislike, with a comment), stored once per answer.
#include "services/ai/turn/ai_response_feedback_helper.h"

#include "infra/clock/app_clock.h"
#include "infra/error/error_text.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"

#include <QDebug>

namespace {

// Leaves the key out for blank text, so a stored record has either trimmed text or no such key: "
// ok " is kept as "ok", "   " leaves the map unchanged.
void putTrimmed(QVariantMap& into, const QString& key, const QString& value)
{
    if (!value.trimmed().isEmpty())
        into.insert(key, value.trimmed());
}

} // namespace

namespace AiResponseFeedbackHelper {

QVariantMap record(const AiResponseFeedbackSubmission& submission, const QDateTime& createdAt)
{
    // Any rating other than like is written as "dislike".
    QVariantMap feedback{{QStringLiteral("rating"), submission.rating == AiResponseFeedbackRating::like
                                                        ? QStringLiteral("like")
                                                        : QStringLiteral("dislike")}};
    putTrimmed(feedback, QStringLiteral("comment"), submission.comment);
    // The map takes a copy of feedback, so the comment has to be in it before this point. These
    // fields are written even when empty, unlike those that go through putTrimmed.
    QVariantMap document{{QStringLiteral("type"), QStringLiteral("prompt_response")},
                         {QStringLiteral("userUid"), submission.userUid},
                         {QStringLiteral("feedback"), feedback},
                         {QStringLiteral("createdAt"), createdAt},
                         {QStringLiteral("messageId"), submission.messageId.trimmed()},
                         {QStringLiteral("hadFileChanges"), submission.hadFileChanges}};
    putTrimmed(document, QStringLiteral("projectId"), submission.projectId);
    putTrimmed(document, QStringLiteral("chatId"), submission.chatId);
    // A missing id becomes an empty string, which putTrimmed drops, so missing and blank ids give
    // the same record.
    putTrimmed(document, QStringLiteral("userMessageId"), submission.userMessageId.value_or(QString()));
    putTrimmed(document, QStringLiteral("agentMode"), submission.agentMode);
    putTrimmed(document, QStringLiteral("modelTier"), submission.modelTier);
    const QString response = submission.responseText.trimmed();
    // A response of exactly 500 UTF-16 units is kept whole; one of 501 keeps its first 500 and
    // gains the "…".
    if (!response.isEmpty())
        document.insert(QStringLiteral("responseSummary"), response.size() > responseSummaryLimit
                                                                ? response.left(responseSummaryLimit) + QStringLiteral("…")
                                                                : response);
    return document;
}

// The submission is taken by value so that the coroutine holds its own copy while it is suspended.
QCoro::Task<AiResponseFeedbackSubmitResult> submit(AiResponseFeedbackSubmission submission)
{
    // The id is trimmed as in record and existsForMessage, so the document's name, its "messageId"
    // field and later lookups agree.
    const QString id = submission.messageId.trimmed();
    if (id.isEmpty())
        co_return AiResponseFeedbackSubmitResult::failed;
    // Starting as failed lets a thrown error fall through to the failed result below.
    FirestoreCreateOutcome outcome = FirestoreCreateOutcome::failed;
    try {
        auto creating = CRUDFirestore::createSubcollectionDocumentIfAbsent(
            record(submission, AppClock::instance().nowUtc()), id);
        outcome = co_await creating;
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("AiResponseFeedbackHelper.submit: ") + ErrorText::of(error);
    }
    switch (outcome) {
    case FirestoreCreateOutcome::created:
        co_return AiResponseFeedbackSubmitResult::success;
    case FirestoreCreateOutcome::alreadyExists:
        co_return AiResponseFeedbackSubmitResult::alreadyExists;
    case FirestoreCreateOutcome::failed:
        break;
    }
    co_return AiResponseFeedbackSubmitResult::failed;
}

QCoro::Task<bool> existsForMessage(QString messageId)
{
    const QString id = messageId.trimmed();
    if (id.isEmpty())
        co_return false;
    // A read that reports an error and one that throws both leave their text here and share the
    // warning at the end.
    QString failure;
    try {
        auto reading = CRUDFirestore::readSubcollectionDocument(id);
        const FirestoreDocumentRead read = co_await reading;
        // The answer counts only when the read succeeded. After a failure the caller gets the same
        // false as for no feedback, and the create-if-absent in submit still keeps a second record
        // from being stored.
        if (!read.failed())
            co_return read.exists();
        failure = read.error ? read.error->toString() : QStringLiteral("the read failed");
    } catch (const std::exception& error) {
        failure = ErrorText::of(error);
    }
    qWarning().noquote() << QStringLiteral("AiResponseFeedbackHelper.existsForMessage: ") + failure;
    co_return false;
}

} // namespace AiResponseFeedbackHelper
