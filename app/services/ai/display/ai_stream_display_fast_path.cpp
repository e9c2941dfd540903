/*
 * Decides how much work a growing reply text needs, carries out the two cheap kinds of update, and
 * condenses displays into strings that show when something visible has changed. The decision
 * compares the new text with the last parsed one and answers with nothing to do, a live tip, a
 * process-log patch, a full parse now or a full parse later. A live tip edits a copy of the cached
 * display without a parse, while a patch parses the process log alone and takes the answer's parts
 * from the cached display. The fingerprints read a finished display and are compared as plain
 * text. No state is kept between calls here: the cached display, the last parsed text and the
 * elapsed time all come from the caller.
 */
#include "services/ai/display/ai_stream_display_fast_path.h"

#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/turn/ai_cursor_turn_phase_helper.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include <QHashFunctions>

#include <algorithm>

namespace {

// Line markers that change the structure of a display. They count only after a newline or at the
// very start of the searched piece: "done: x" matches, "all done: x" does not.
const JsRegex& structuralDelta()
{
    static const JsRegex re(u"(^|\\n)(```|duration_ms:|explore:|grep:|glob:|semantic(?:_search)?:|web_search:|"
                            u"browse:|fetch:|done:|active:|pending:|skipped:|run:|status:)",
                            JsRegex::CaseInsensitive);
    return re;
}

// Unlike the structural markers, these match anywhere in the piece, even in the middle of a line.
const JsRegex& liveProcessLogDelta()
{
    static const JsRegex re(u"orvane-cursor-(?:explore|todos|file-diff|shell)|"
                            u"```orvane-(?:activity|thinking|status|command|write|str-replace)|```thinking",
                            JsRegex::CaseInsensitive);
    return re;
}

// Leaves out the thinking fences, so that a text with nothing but thinking in it never forces a
// merge of tool rows.
const JsRegex& liveToolProcessLogMarker()
{
    static const JsRegex re(u"orvane-cursor-(?:explore|todos|file-diff|shell)|"
                            u"```orvane-(?:activity|status|command|write|str-replace)|"
                            u"(?:^|\\n)(?:explore|grep|glob|semantic(?:_search)?|web_search|browse|fetch):",
                            JsRegex::CaseInsensitive);
    return re;
}

// Needs the newline after the fence label and captures everything from there to the end of the
// text. Whether the block has been closed again is checked by liveThinkingTip on the captured
// body.
const JsRegex& openThinkingFence()
{
    static const JsRegex re(u"```(?:orvane-thinking|thinking)\\s*\\n([\\s\\S]*)$");
    return re;
}

// Catches the moment when the fence label has arrived but its newline has not, which the pattern
// above cannot match.
const JsRegex& openThinkingFenceAtEnd()
{
    static const JsRegex re(u"```(?:orvane-thinking|thinking)\\s*$");
    return re;
}

qsizetype countOfKind(const QList<AiActivityItem>& activities, AiActivityKind kind)
{
    return std::count_if(activities.cbegin(), activities.cend(),
                         [kind](const AiActivityItem& item) { return item.kind() == kind; });
}

// The timeline with the live thinking tip as its last thinking item.
QList<AiChatTimelineItem> liveTimeline(const QList<AiChatTimelineItem>& timeline,
                                       const AiStreamDisplayFastPath::LiveThinkingTip& tip)
{
    // With no tip and no items there is nothing to settle, so the empty list goes back as it is.
    if (!tip.isOpen && jsIsBlank(tip.text) && timeline.isEmpty())
        return timeline;
    QList<AiChatTimelineItem> out = timeline;
    if (tip.isOpen) {
        AiChatTimelineThinking live;
        live.isOpen = true;
        live.text = tip.text;
        // An open tip takes the place of a thinking item at the end, so repeated ticks update one
        // item instead of adding one each time. After any other kind of item it starts a new one.
        if (!out.isEmpty()) {
            if (const auto* last = std::get_if<AiChatTimelineThinking>(&out.last())) {
                // A fence that has no text yet keeps the words already shown, so the item does not
                // flash empty.
                if (tip.text.isEmpty())
                    live.text = last->text;
                out.last() = live;
                return out;
            }
        }
        out.append(live);
        return out;
    }
    // Closes a thinking item. A closed tip from liveThinkingTip carries no text, so the old text
    // stays, and so does the measured duration.
    const auto settle = [&tip](const AiChatTimelineThinking& old) {
        AiChatTimelineThinking settled;
        settled.text = tip.text.isEmpty() ? old.text : tip.text;
        settled.durationMs = old.durationMs;
        return settled;
    };
    if (!out.isEmpty()) {
        if (const auto* last = std::get_if<AiChatTimelineThinking>(&out.last()); last && last->isOpen) {
            out.last() = settle(*last);
            return out;
        }
    }
    // The thinking item may have other items after it, so the search runs backwards and settles
    // the latest one. Settling it again on a later tick keeps the same text and duration.
    for (qsizetype i = out.size() - 1; i >= 0; --i) {
        if (const auto* thinking = std::get_if<AiChatTimelineThinking>(&out[i])) {
            out[i] = settle(*thinking);
            return out;
        }
    }
    // No thinking item exists at all, so one is added only if there is text to show in it.
    if (!jsIsBlank(tip.text)) {
        AiChatTimelineThinking settled;
        settled.text = tip.text;
        out.append(settled);
    }
    return out;
}

// The address in hexadecimal, with a null pointer giving "0". It is only good for comparing
// objects that are alive, never for finding them again.
QString identityText(const void* identity)
{
    return QString::number(quintptr(identity), 16);
}

// Each step feeds the previous hash into the next, so the order of the entries counts as well as
// their content.
size_t briefHash(const AiDesignBrief& brief)
{
    size_t seed = 0;
    for (const AiDesignBriefEntry& entry : brief.entries)
        seed = qHashMulti(seed, entry.key, entry.value);
    return seed;
}

// Covers the score rows and sections as well as the plain fields. A field added to the report has
// to be hashed here too, or a change in it would not rebuild the block.
size_t reportHash(const AiReport& report)
{
    size_t seed = qHashMulti(0, report.title, report.verdict, report.score, report.summary, report.findings,
                             report.recommendations);
    for (const AiReportScoreRow& row : report.scoreRows)
        seed = qHashMulti(seed, row.label, row.score, row.note);
    for (const AiReportSection& section : report.sections)
        seed = qHashMulti(seed, section.title, section.lines);
    return seed;
}

// Keeps joined fields apart: without it "1" and "23" would read the same as "12" and "3".
const QString separator = QStringLiteral("\u00a7");

} // namespace

// ---- the refresh decision ----

AiStreamDisplayRefreshKind AiStreamDisplayRefreshDecision::decide(const QString& text, qint64 deferralWindowMs,
                                                                  bool hasCachedDisplay,
                                                                  const std::optional<QString>& lastParsedText,
                                                                  qint64 msSinceFullParse)
{
    using Kind = AiStreamDisplayRefreshKind;
    // The same text needs no work only while a display exists; without one, the call goes on to a
    // full parse.
    if (hasCachedDisplay && lastParsedText && text == *lastParsedText)
        return Kind::noop;
    if (hasCachedDisplay && !AiStreamDisplayFastPath::requiresFullParse(text, lastParsedText)) {
        // Thinking, and the answer of a short reply, grow as live tips; the
        // answer of a long one is read by a parse off the UI thread at the
        // cadence.
        if (deferralWindowMs <= 0 || AiStreamDisplayFastPath::liveThinkingTip(text).isOpen)
            return Kind::liveTip;
        // With a window of 2000 ms, plain growth is deferred at 1500 ms and parsed at 2000 ms.
        return msSinceFullParse >= deferralWindowMs ? Kind::fullParse : Kind::deferFullParse;
    }
    // From here on either no display exists or the text has changed in structure. Without a
    // display there is nothing to patch, so the window does not matter.
    if (!hasCachedDisplay || deferralWindowMs <= 0 || msSinceFullParse >= deferralWindowMs)
        return Kind::fullParse;
    // If the text was rewritten and did not just grow, there is no meaningful appended part, and
    // the markers are looked for in the whole text.
    const bool grew = lastParsedText && !lastParsedText->isEmpty() && text.startsWith(*lastParsedText);
    const QString delta = grew ? text.mid(lastParsedText->size()) : text;
    // Inside the window, new tool output is still shown by merging the process log; anything else
    // waits for the next full parse.
    return AiStreamDisplayFastPath::isLiveProcessLogDelta(delta) ? Kind::processLogPatch : Kind::deferFullParse;
}

// The wait between full parses grows with the text that has to be read. The bounds are inclusive:
// 20000 characters give 0, 20001 give 2000 ms, and anything above 200000 gives 8000 ms. The zero
// also tells applyLiveTip that the reply is short enough to refresh its summary on every tick.
qint64 AiStreamDisplayRefreshDecision::fullParseCadenceMs(qsizetype textLength)
{
    if (textLength <= 20000)
        return 0;
    if (textLength <= 40000)
        return 2000;
    if (textLength <= 80000)
        return 3000;
    if (textLength <= 120000)
        return 4500;
    if (textLength <= 200000)
        return 6000;
    return 8000;
}

bool AiStreamDisplayRefreshDecision::shouldPreserveCachedDisplay(const std::optional<ParsedAiChatDisplay>& cached,
                                                                 const std::optional<QString>& statusLabel,
                                                                 const QString& liveText, bool orchestrationActive)
{
    // Keeping the old display is only a question while the live text is blank; real text brings
    // its own display.
    if (!jsIsBlank(liveText) || !cached)
        return false;
    // Any sign of work, be it thinking, status, activities or timeline items, is kept on screen so
    // that it does not vanish while the text is blank.
    if (cached->isThinkingBlockOpen || cached->hasThinking() || orchestrationActive || cached->hasStatus() ||
        cached->hasActivities() || cached->hasTimeline())
        return true;
    // A cached display without such signs stays only while the status label is one of the
    // preparation labels.
    return AiCursorTurnPhaseHelper::isOutgoingPrepLabel(statusLabel);
}

// ---- the fast path ----

bool AiStreamDisplayFastPath::requiresFullParse(const QString& text, const std::optional<QString>& lastParsedText)
{
    // Without an earlier parsed text there is nothing the new text could be a continuation of.
    if (!lastParsedText || lastParsedText->isEmpty())
        return true;
    if (text == *lastParsedText)
        return false;
    // The text was rewritten or shortened, so the cached display describes something else and
    // cannot be extended.
    if (!text.startsWith(*lastParsedText))
        return true;
    // Measured from the last parsed text and not from the previous tick, so a marker that arrives
    // in pieces is found once it is whole: after "Hi\n", an appended "``" does not match, but
    // "```" does.
    const QString appended = text.mid(lastParsedText->size());
    return !appended.isEmpty() && structuralDelta().hasMatch(appended);
}

bool AiStreamDisplayFastPath::isLiveProcessLogDelta(const QString& delta)
{
    // The structural test is added because tool lines such as "grep:" are missing from the live
    // pattern.
    return !delta.isEmpty() && (liveProcessLogDelta().hasMatch(delta) || structuralDelta().hasMatch(delta));
}

bool AiStreamDisplayFastPath::shouldForceProcessLogMerge(const std::optional<ParsedAiChatDisplay>& cached,
                                                         const QString& text)
{
    if (text.isEmpty())
        return false;
    // File markers are tested apart because the fenced file form is not part of the tool marker
    // pattern.
    const bool fileMarker = text.contains(u"orvane-cursor-file-diff") || text.contains(u"```orvane-file");
    if (!fileMarker && !liveToolProcessLogMarker().hasMatch(text))
        return false;
    // A marker in the text but no rows on screen means the display lags behind, whatever kind of
    // marker it is.
    if (!cached || cached->activities.isEmpty())
        return true;
    const bool exploreMarker = text.contains(u"orvane-cursor-explore") || text.contains(u"explore:");
    const bool shellMarker = text.contains(u"orvane-cursor-shell") || text.contains(u"```orvane-command");
    const QList<AiActivityItem>& rows = cached->activities;
    // Forces a merge only while the kind named by a marker has no row yet: a shell marker with
    // only explore rows gives true, and false once a command row exists. Markers without a test
    // here, such as "grep:", force one only while there are no rows at all.
    return (fileMarker && countOfKind(rows, AiActivityKind::fileDiff) == 0) ||
           (exploreMarker && countOfKind(rows, AiActivityKind::explore) == 0) ||
           (shellMarker && countOfKind(rows, AiActivityKind::command) == 0);
}

AiStreamDisplayFastPath::LiveThinkingTip AiStreamDisplayFastPath::liveThinkingTip(const QString& text)
{
    // Only the last opener can still be open. lastIndexOf gives -1 for a spelling that is absent,
    // so the larger value is the later opener, or -1 if there is none.
    const qsizetype opener = std::max(text.lastIndexOf(u"```orvane-thinking"), text.lastIndexOf(u"```thinking"));
    if (opener >= 0) {
        const JsRegexMatch match = openThinkingFence().match(text.mid(opener));
        if (match.hasMatch()) {
            const QString body = match.captured(1);
            // A fence at the start of a later line closes the block, so no thinking is live.
            if (body.contains(u"\n```"))
                return {};
            // Cut before it is sanitized, so the work on each tick stays bounded. The beginning is
            // kept, and the tip stops growing at the limit.
            const QString cut = jsTrimEnd(body).left(maxLiveThinkingLength);
            return {AiChatDisplayHelper::sanitizeThinkingProse(cut), true};
        }
    }
    // The opener has just arrived without its newline: thinking is reported as open, with no text
    // yet.
    if (openThinkingFenceAtEnd().hasMatch(jsTrimEnd(text)))
        return {QString(), true};
    return {};
}

// Works on a copy, so the caller's cached display stays as the last parse left it. Finished
// thinking blocks and activities are not touched and wait for the next parse.
ParsedAiChatDisplay AiStreamDisplayFastPath::applyLiveTip(const ParsedAiChatDisplay& cached, const QString& text)
{
    const LiveThinkingTip tip = liveThinkingTip(text);
    ParsedAiChatDisplay out = cached;
    // Prose outside the thinking block is the answer growing: the summary of
    // a short reply follows it, read against the work log the last parse
    // found (a long one waits for its parse). An end not yet fit to show (an
    // open emphasis, half a table row) keeps the summary shown so far.
    if (!tip.isOpen && AiStreamDisplayRefreshDecision::fullParseCadenceMs(text.size()) == 0) {
        QString summary =
            AiChatDisplayHelper::buildSummaryText(cached.activities, cached.hasQuestions(), false, true, text);
        if (!jsIsBlank(summary))
            out.visibleSummary = std::move(summary);
    }
    out.liveThinking = tip.text;
    out.isThinkingBlockOpen = tip.isOpen;
    // Built from the cached timeline on each call and not from an earlier tip, so the tips do not
    // pile up.
    out.timeline = liveTimeline(cached.timeline, tip);
    out.isStreaming = true;
    return out;
}

// Combines two sources: thinking, activities and timeline come from a new parse limited to the
// process log, while the answer's parts come from the cached display, because this parse is not
// meant to find them.
ParsedAiChatDisplay AiStreamDisplayFastPath::mergeProcessLogUpdate(const AiFileTextMap& existingFiles,
                                                                   const AiFileTextMap& fileBaselines,
                                                                   AiFileDiffCache& fileDiffCache,
                                                                   const ParsedAiChatDisplay& cached,
                                                                   const std::optional<QString>& projectTypeId,
                                                                   const QString& text)
{
    AiChatDisplayHelper::ParseOptions options;
    options.existingFiles = existingFiles;
    options.fileBaselines = fileBaselines;
    // Passed as a pointer, so the caller's cache is shared with the parse and not copied into the
    // options.
    options.fileDiffCache = &fileDiffCache;
    options.isStreaming = true;
    options.processLogOnly = true;
    options.includeDeliveryFallback = false;
    options.projectTypeId = projectTypeId;
    const ParsedAiChatDisplay fresh = AiChatDisplayHelper::parse(text, options);

    // Starts from an empty display, so a field not assigned below falls back to its default. A new
    // display field has to be given its source here, or each patch would lose it.
    ParsedAiChatDisplay out;
    out.thinkingBlocks = fresh.thinkingBlocks;
    out.liveThinking = fresh.liveThinking;
    out.isThinkingBlockOpen = fresh.isThinkingBlockOpen;
    out.activities = fresh.activities;
    out.timeline = fresh.timeline;
    // Steps and label fall back to the cached ones when the new parse finds none, so the status
    // does not blink out between patches.
    out.statusSteps = fresh.statusSteps.isEmpty() ? cached.statusSteps : fresh.statusSteps;
    out.streamingStatusLabel =
        fresh.streamingStatusLabel.isEmpty() ? cached.streamingStatusLabel : fresh.streamingStatusLabel;
    out.visibleSummary = cached.visibleSummary;
    out.questions = cached.questions;
    out.hasDesign = cached.hasDesign;
    out.designBrief = cached.designBrief;
    out.report = cached.report;
    out.mermaidDiagrams = cached.mermaidDiagrams;
    out.hasFileChanges = cached.hasFileChanges || fresh.hasFileChanges;
    // A count of zero does not erase a known one: cached 3 with fresh 0 stays 3, while fresh 1
    // replaces it with 1.
    out.fileChangeCount = fresh.fileChangeCount >= 1 ? fresh.fileChangeCount : cached.fileChangeCount;
    out.isStreaming = true;
    return out;
}

// ---- fingerprints ----

AiStreamDisplayFastPath::ActivityVisibilityParts
AiStreamDisplayFastPath::activityVisibilityParts(const ParsedAiChatDisplay& display)
{
    // Splits the rows into three digests, so that each fingerprint can choose how closely it
    // follows rows that are still changing. Every row goes into exactly one of them.
    ActivityVisibilityParts parts;
    parts.activityCount = QString::number(display.activities.size());
    for (const AiActivityItem& item : display.activities) {
        if (item.kind() == AiActivityKind::explore) {
            // Explore rows are measured by id and label length, which lets a label that grows in
            // place show up.
            parts.exploreDigest += item.sealId() + QLatin1Char(':') + QString::number(item.explore()->label.size()) +
                                   QLatin1Char('|');
            continue;
        }
        const bool streamingCard = item.kind() == AiActivityKind::fileDiff && item.fileDiff()->isStreaming;
        const bool runningCommand = item.kind() == AiActivityKind::command && item.command()->isRunning;
        if (streamingCard || runningCommand) {
            // A live row is followed by its length, so growth changes the digest without hashing
            // the content. The extra 1 per output line makes an added empty line count: "ab" gives
            // 3, "ab" and "" give 4.
            qsizetype liveLength = 0;
            if (runningCommand) {
                for (const QString& line : item.command()->outputLines)
                    liveLength += line.size() + 1;
            } else {
                liveLength = item.fileDiff()->newContent.value_or(QString()).size();
            }
            parts.liveDigest += item.sealId() + QLatin1Char(':') + QString::number(liveLength) + QLatin1Char('|');
            continue;
        }
        // Identity, not value: unchanged rows stay the same object across parses.
        const void* identity = item.kind() == AiActivityKind::fileDiff  ? static_cast<const void*>(item.fileDiff())
                               : item.kind() == AiActivityKind::command ? static_cast<const void*>(item.command())
                               : item.kind() == AiActivityKind::status  ? static_cast<const void*>(item.status())
                                                                        : nullptr;
        // A row of a kind without a pointer above, such as a code reference, gets identity "0" and
        // is told apart by its id alone.
        parts.settledDigest += item.sealId() + QLatin1Char('@') + identityText(identity) + QLatin1Char('|');
    }
    parts.thinkingOpen = display.isThinkingBlockOpen ? QStringLiteral("1") : QStringLiteral("0");
    qsizetype thinkingLength = 0;
    for (const QString& block : display.thinkingBlocks)
        thinkingLength += block.size();
    parts.thinkingLength = QString::number(thinkingLength);
    const qsizetype live = display.liveThinking.size();
    // An open block is followed character by character. Once it is closed, the integer division
    // lets the value change only when the length crosses a multiple of the step.
    parts.liveThinkingMeasure = QString::number(display.isThinkingBlockOpen ? live : live / closedThinkingStep);
    parts.timelineCount = QString::number(display.timeline.size());
    return parts;
}

// A coarse view of the whole display. It leaves out the live digest, which changes with every
// added character, and builds its own slower measure of the live rows.
QString AiStreamDisplayFastPath::fingerprint(const ParsedAiChatDisplay& display)
{
    const ActivityVisibilityParts parts = activityVisibilityParts(display);
    QString live;
    for (const AiActivityItem& item : display.activities) {
        const bool streamingCard = item.kind() == AiActivityKind::fileDiff && item.fileDiff()->isStreaming;
        const bool runningCommand = item.kind() == AiActivityKind::command && item.command()->isRunning;
        if (!streamingCard && !runningCommand)
            continue;
        // A running command moves this value once per 40 output lines: 39 lines give 0 and 40 give
        // 1. A streaming file card always gives 0, so only its start and end show here. When a row
        // settles it leaves this list and enters the settled digest.
        const qsizetype tip = runningCommand ? item.command()->outputLines.size() / 40 : 0;
        live += item.sealId() + QLatin1Char(':') + QString::number(tip) + QLatin1Char('|');
    }
    return QStringList{display.streamingStatusLabel,
                       summaryFingerprint(display),
                       parts.thinkingOpen,
                       parts.liveThinkingMeasure,
                       parts.thinkingLength,
                       statusStepsFingerprint(display.statusSteps),
                       parts.activityCount,
                       parts.timelineCount,
                       parts.exploreDigest,
                       parts.settledDigest,
                       live}
        .join(separator);
}

// One letter and the label length for each step: "Read" done and "Writing" active give "2:d4|a7|".
// If several flags are set, done wins over active and active over skipped; a step with none of
// them is "p".
QString AiStreamDisplayFastPath::statusStepsFingerprint(const QList<AiStatusStep>& steps)
{
    if (steps.isEmpty())
        return QStringLiteral("0");
    QString out = QString::number(steps.size()) + QLatin1Char(':');
    for (const AiStatusStep& step : steps) {
        out += QLatin1Char(step.done ? 'd' : step.active ? 'a' : step.skipped ? 's' : 'p');
        out += QString::number(step.label.size()) + QLatin1Char('|');
    }
    return out;
}

// The length stands for the summary, which keeps the check cheap while a reply is growing.
QString AiStreamDisplayFastPath::summaryFingerprint(const ParsedAiChatDisplay& display)
{
    return QString::number(display.visibleSummary.size());
}

// The steps come from the argument and not from the display, so a caller can pass the list it
// really shows. An override that is present but empty still replaces the label.
QString AiStreamDisplayFastPath::statusChromeFingerprint(const ParsedAiChatDisplay& display,
                                                         const QList<AiStatusStep>& steps,
                                                         const std::optional<QString>& labelOverride)
{
    return labelOverride.value_or(display.streamingStatusLabel) + separator + statusStepsFingerprint(steps);
}

// Unlike the coarse fingerprint, this one includes the live digest, so the log follows every
// change in the length of a running row. Status label, steps and summary are left out, as they are
// not part of the log.
QString AiStreamDisplayFastPath::activityLogFingerprint(const ParsedAiChatDisplay& display,
                                                        const QHash<QString, AiLiveCommandSession>& liveCommandSessions)
{
    const ActivityVisibilityParts parts = activityVisibilityParts(display);
    return QStringList{parts.thinkingOpen,
                       parts.liveThinkingMeasure,
                       parts.thinkingLength,
                       parts.activityCount,
                       parts.timelineCount,
                       parts.exploreDigest,
                       parts.settledDigest,
                       parts.liveDigest,
                       QString::number(display.processLogStepCount()),
                       display.processLogCollapseSummary(),
                       liveCommandSessionsFingerprint(liveCommandSessions)}
        .join(separator);
}

QString AiStreamDisplayFastPath::liveCommandSessionsFingerprint(const QHash<QString, AiLiveCommandSession>& sessions)
{
    if (sessions.isEmpty())
        return QString();
    // A hash has no stable order, so the keys are sorted; otherwise equal sessions could give
    // different strings. With "b" running and "a" awaiting approval, the result is "a:-a|b:r-|".
    QStringList keys = sessions.keys();
    keys.sort();
    QString out;
    for (const QString& key : keys) {
        // The map is const, so this lookup inserts nothing. It returns a value, which the
        // reference keeps alive for the rest of the loop body.
        const AiLiveCommandSession& session = sessions[key];
        out += key + QLatin1Char(':') + QLatin1Char(session.running ? 'r' : '-') +
               QLatin1Char(session.awaitingApproval ? 'a' : '-') + QLatin1Char('|');
    }
    return out;
}

QString AiStreamDisplayFastPath::structuralArtifactsFingerprint(const ParsedAiChatDisplay& display)
{
    // The brief and the report are values here, not shared objects: their
    // content hash stands for the object identity, so the block rebuilds only
    // when a different brief or report arrives.
    QStringList parts;
    // A missing brief or report is written as 0, so the fields keep their places. Two diagrams of
    // 120 and 80 characters without either give 0, 0, 2, 120 and 80, joined by the separator.
    parts << QString::number(display.hasDesignBrief() ? briefHash(*display.designBrief) : 0);
    parts << QString::number(display.hasReport() ? reportHash(*display.report) : 0);
    parts << QString::number(display.mermaidDiagrams.size());
    for (const QString& source : display.mermaidDiagrams)
        parts << QString::number(source.size());
    return parts.join(separator);
}

QString AiStreamDisplayFastPath::debugText(AiActivityKind kind)
{
    // Indexed by the enumerator's value, so the names must stand in the order of the enum, with
    // one for each kind: index 1 gives "AiActivityKind.fileDiff".
    static const char* const names[] = {"explore", "fileDiff", "command", "codeReference", "status"};
    return QStringLiteral("AiActivityKind.") + QLatin1String(names[int(kind)]);
}

QString AiStreamDisplayFastPath::debugText(AiDiffLineType type)
{
    // Any type other than add and remove is written as context.
    const char* name = type == AiDiffLineType::add ? "add" : type == AiDiffLineType::remove ? "remove" : "context";
    return QStringLiteral("AiDiffLineType.") + QLatin1String(name);
}

QString AiStreamDisplayFastPath::debugText(AiExploreKind kind)
{
    // The same rule of order holds here: a kind inserted in the middle of the enum needs its name
    // at the same place, or all later ones shift.
    static const char* const names[] = {"fileRead", "structureMap", "search",   "glob",          "semanticSearch",
                                        "webSearch", "browse",      "fetch",    "task",          "generateImage",
                                        "submit"};
    return QStringLiteral("AiExploreKind.") + QLatin1String(names[int(kind)]);
}
