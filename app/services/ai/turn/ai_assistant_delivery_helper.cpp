// Delivery decisions: the note for a reply without a written summary, and delivery reconciliation of a message.
#include "services/ai/turn/ai_assistant_delivery_helper.h"

#include "kernels/js/js_regex.h"
#include "model/ai/parsed_ai_chat_display.h"
#include "services/ai/context/ai_chat_display_helper.h"

QString AiAssistantDeliveryHelper::fallbackSummaryForActivities(const QList<AiActivityItem>& activities)
{
    const qsizetype explored = std::count_if(activities.cbegin(), activities.cend(), [](const AiActivityItem& item) {
        return item.kind() == AiActivityKind::explore;
    });
    // Explore entries take precedence: one of them among many other activities is enough to select
    // this note, and the others are not mentioned.
    if (explored > 0) {
        // The second argument only carries the plural ending: a count of 1 gives "Explored 1
        // file," and a count of 3 gives "Explored 3 files,".
        return QStringLiteral("Explored %1 file%2, but the turn ended before a written summary or fix was delivered. "
                              "Retry if the issue persists.")
            .arg(explored)
            .arg(explored == 1 ? QString() : QStringLiteral("s"));
    }
    if (!activities.isEmpty())
        return QStringLiteral("The assistant ran internal steps but did not finish with a written summary. Retry if "
                              "you still need an answer.");
    return {};
}

QString AiAssistantDeliveryHelper::fallbackSummary(const ParsedAiChatDisplay& display)
{
    return fallbackSummaryForActivities(display.activities);
}

bool AiAssistantDeliveryHelper::isInternalPhaseLabel(const std::optional<QString>& label)
{
    // The match is exact, including case and the single ellipsis character; an absent label
    // answers false.
    return label && *label == QStringLiteral("Finishing reply…");
}

bool AiAssistantDeliveryHelper::isNarrationOnlySummary(const QString& summary)
{
    // Built once and kept for later calls. The alternatives are written in lower case, which is
    // why the summary is lowered before matching; a new phrase must be lower case too.
    static const JsRegex narration(
        u"\\b(let me (explore|check|look|read|inspect|open|fix|verify|see)|i('ll| will) "
        u"(explore|check|look|read|inspect|fix|verify|continue)|i need to (explore|check|look|read|inspect|fix|verify)|"
        u"need to (explore|check|look|read|inspect)|next i('ll| will)|i('m| am) going to "
        u"(explore|check|look|read|inspect)|then fix the issues|errors persist|starting the orvane composer workflow|"
        u"building a .{0,120} website)\\b");
    const QString trimmed = summary.trimmed();
    if (trimmed.isEmpty())
        return true;
    // Measured after trimming, in UTF-16 units: 320 still goes to the pattern, while 321 counts as
    // a real summary even if it opens with "let me check".
    if (trimmed.size() > narrationSummaryLimit)
        return false;
    return narration.hasMatch(trimmed.toLower());
}

bool AiAssistantDeliveryHelper::lacksUserFacingSummary(const QString& text, const std::optional<QString>& projectTypeId)
{
    // A blank reply is not reported here, because there is no work in it that a summary could be
    // lacking for.
    if (text.trimmed().isEmpty())
        return false;
    AiChatDisplayHelper::ParseOptions options;
    options.projectTypeId = projectTypeId;
    // The tests below judge the reply's own words. A filled-in delivery note would make a blank
    // summary look written.
    options.includeDeliveryFallback = false;
    const ParsedAiChatDisplay display = AiChatDisplayHelper::parse(text, options);
    if (display.hasQuestions())
        return false;
    const bool didWork =
        display.hasActivities() || display.hasFileChanges || display.hasDesignBrief() || display.hasStatus();
    // Work is required in both outcomes, so a plain chat answer is never reported, even when it
    // reads like "let me check". A reply with file changes and that same sentence is.
    if (display.visibleSummary.trimmed().isEmpty())
        return didWork;
    return didWork && isNarrationOnlySummary(display.visibleSummary);
}

namespace {

// Linear search that returns the first message with this id, or -1, which callers must test before
// using the index.
qsizetype indexOfMessage(const QList<MessageModel>& messages, const QString& id)
{
    for (qsizetype i = 0; i < messages.size(); ++i)
        if (messages.at(i).uid == id)
            return i;
    return -1;
}

} // namespace

QStringList AiAssistantDeliveryHelper::failedTurnMessageIdsForDeletion(const QList<MessageModel>& messages,
                                                                       const QString& userMessageId)
{
    // The user message's id goes in before the lookup, so the result always has at least one
    // entry. For u1, a1, a2, u2, a3 and the id u1 the result is u1, a1, a2.
    QStringList ids{userMessageId};
    const qsizetype start = indexOfMessage(messages, userMessageId);
    if (start < 0)
        return ids;
    for (qsizetype i = start + 1; i < messages.size(); ++i) {
        const MessageModel& message = messages.at(i);
        if (message.role == MessageRole::user)
            break;
        // Messages of other roles inside the turn are passed over: they neither end the range nor
        // join the list.
        if (message.role == MessageRole::assistant)
            ids.append(message.uid);
    }
    return ids;
}

// Uses the same range as the deletion list: after the user message and before the next one. An
// assistant message that stands earlier, or behind a later user message, does not belong, and an
// unknown user id owns nothing.
bool AiAssistantDeliveryHelper::assistantBelongsToUserTurnRange(const QString& assistantMessageId,
                                                                const QList<MessageModel>& messages,
                                                                const QString& userMessageId)
{
    const qsizetype start = indexOfMessage(messages, userMessageId);
    if (start < 0)
        return false;
    for (qsizetype i = start + 1; i < messages.size(); ++i) {
        const MessageModel& message = messages.at(i);
        if (message.role == MessageRole::user)
            return false;
        if (message.role == MessageRole::assistant && message.uid == assistantMessageId)
            return true;
    }
    return false;
}

// The first user or assistant message after the given one decides. With a1 followed by a pending
// u2 the answer is true; with a1, a2, u2 it is false for a1, since a2 already follows it, and true
// for a2. With nothing after it, the answer is false.
bool AiAssistantDeliveryHelper::assistantAwaitingActiveTurnContinuation(const QString& assistantMessageId,
                                                                        bool turnBusy,
                                                                        const QList<MessageModel>& messages)
{
    if (!turnBusy)
        return false;
    const qsizetype at = indexOfMessage(messages, assistantMessageId);
    if (at < 0)
        return false;
    for (qsizetype i = at + 1; i < messages.size(); ++i) {
        const MessageModel& message = messages.at(i);
        if (message.role == MessageRole::assistant)
            return false;
        if (message.role == MessageRole::user)
            return message.assistantDeliveryStatus == MessageAssistantDeliveryStatus::pending;
    }
    return false;
}
