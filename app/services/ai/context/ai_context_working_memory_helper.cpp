// A chat's working memory, built after each agent turn and rendered into the next task message.
#include "services/ai/context/ai_context_working_memory_helper.h"

#include "infra/clock/app_clock.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/context/ai_composer_context_chip.h"
#include "services/ai/core/ai_turn_plan.h"

#include <QSet>

namespace AiContextWorkingMemoryHelper {

namespace {

// Carries what a chat has established from one turn to the next in a bounded record. After a turn,
// the old record and the turn's outcome are merged into a new one, and the previous record is left
// unchanged. Old entries come first in each merged list and the cut keeps the tail, so the oldest
// fall out. Rendering then turns the record into plain text lines, leaving out sections that have
// nothing to show.
constexpr qsizetype goalLength = 160;
constexpr qsizetype summaryLength = 240;

// A text longer than `limit` becomes its first limit - 3 characters,
// right-trimmed, and "…".
QString shortened(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    // The ellipsis is a single character, so a cut text has at most limit - 2: with 160 it is 157
    // + 1 = 158. The limit must be at least 3.
    return jsTrimEnd(QStringView(text).first(limit - 3)) + QChar(0x2026);
}

// Trimmed, blanks and repeats dropped (the first occurrence stays), then the
// last `keep` elements.
QStringList tailDeduped(const QStringList& items, qsizetype keep)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& item : items) {
        const QString trimmed = jsTrim(item);
        if (trimmed.isEmpty() || seen.contains(trimmed))
            continue;
        seen.insert(trimmed);
        out << trimmed;
    }
    // A repeat does not move an item towards the end: a, b, c, a with keep 2 gives b, c.
    return out.size() > keep ? out.mid(out.size() - keep) : out;
}

void appendList(QStringList& lines, const QString& heading, const QStringList& items)
{
    if (items.isEmpty())
        return;
    // The empty string becomes the blank line before the heading once the lines are joined.
    lines << QString() << heading;
    for (const QString& item : items)
        lines << QStringLiteral("- ") + item;
}

} // namespace

AiContextWorkingMemory updateFromTurn(const AiContextWorkingMemory& previous, const TurnOutcome& turn)
{
    // Starts empty rather than as a copy, so a field added to the memory is lost after each turn
    // unless it is carried over here.
    AiContextWorkingMemory next;
    next.editedPaths = tailDeduped(previous.editedPaths + turn.chatEditedPaths, AiContextWorkingMemory::maxEditedPaths);

    QList<AiContextLastTouch> touches;
    QSet<QString> seenTouches;
    for (const AiContextLastTouch& touch : previous.lastTouches + turn.turnTouches) {
        // Path, tool and detail together make a touch unique, so two edits of one file with
        // different details both stay.
        const QString key = touch.path + QLatin1Char('|') + touch.tool + QLatin1Char('|') + touch.detail;
        if (jsTrim(touch.path).isEmpty() || seenTouches.contains(key))
            continue;
        seenTouches.insert(key);
        touches << touch;
    }
    // The clamp to 0 matters while the list is shorter than the maximum, when the start would be
    // negative.
    next.lastTouches = touches.mid(qMax<qsizetype>(0, touches.size() - AiContextWorkingMemory::maxLastTouches));

    QStringList targets = previous.composerTargets;
    for (const AiComposerContextChip& chip : turn.composerChips) {
        const QString path = chip.path.value_or(QString());
        // A chip without a path is remembered by its label.
        targets << jsTrim(path.isEmpty() ? chip.label : path);
    }
    next.composerTargets = tailDeduped(targets, AiContextWorkingMemory::maxComposerTargets);

    next.constraints = tailDeduped(previous.constraints + constraintsOfUserMessage(turn.userMessage),
                                   AiContextWorkingMemory::maxConstraints);

    const QString planGoal = turn.plan ? jsTrim(turn.plan->goal) : QString();
    QStringList facts = previous.facts;
    facts << jsTrim(turn.assistantSummary);
    if (!planGoal.isEmpty())
        facts << QStringLiteral("Turn goal: ") + planGoal;
    // Shortening comes before the duplicate check, so facts that differ only beyond the cut count
    // as one. A cut fact has at most 398 characters and is therefore not cut again on later turns.
    for (QString& fact : facts)
        fact = shortened(jsTrim(fact), maxFactLength);
    next.facts = tailDeduped(facts, AiContextWorkingMemory::maxFacts);

    const QString oldGoal = jsTrim(previous.activeGoal);
    // A plan's goal replaces the old one; otherwise the old one persists, so the user message sets
    // a goal only while there is none. Only that last case is shortened here.
    if (!planGoal.isEmpty())
        next.activeGoal = planGoal;
    else if (!oldGoal.isEmpty())
        next.activeGoal = oldGoal;
    else
        next.activeGoal = shortened(jsTrim(jsTrim(turn.userMessage).section(QLatin1Char('\n'), 0, 0)), goalLength);

    // Unlike the lists, the open file is not carried over: a turn without one clears it.
    next.openFilePath = jsTrim(turn.openFilePath.value_or(QString()));
    next.updatedAtMs = AppClock::instance().nowUtc().toMSecsSinceEpoch();
    return next;
}

QStringList constraintsOfUserMessage(const QString& message)
{
    // The word boundaries keep "commonly" from matching "only", and the optional apostrophe lets
    // "dont" count as well.
    static const JsRegex prohibition(u"\\bdon'?t\\b|\\bdo not\\b|\\bnever\\b|\\bwithout\\b|\\bonly\\b",
                                     JsRegex::CaseInsensitive);
    static const JsRegex requirement(u"\\bmust\\b|\\brequired\\b|\\bkeep\\b", JsRegex::CaseInsensitive);
    const QString trimmed = jsTrim(message);
    const QString lower = trimmed.toLower();
    if (trimmed.isEmpty() || !(prohibition.hasMatch(lower) || requirement.hasMatch(lower)))
        return {};
    return {trimmed};
}

QString summarizeAssistantForMemory(const QString& assistantText)
{
    // The capture runs to the end of the text, so later headings and paragraphs belong to the
    // summary too. Text on the heading's own line prevents a match.
    static const JsRegex summaryHeading(u"###\\s*User-facing summary\\s*\\n+([\\s\\S]+)", JsRegex::CaseInsensitive);
    static const JsRegex paragraphBreak(u"\\n\\s*\\n");
    const QString text = jsTrim(assistantText);
    const JsRegexMatch summary = summaryHeading.match(text);
    if (summary.hasMatch()) {
        const QString rest = jsTrim(summary.captured(1));
        // The section is returned without the 240 character cut; updateFromTurn limits it to
        // maxFactLength when it is stored as a fact.
        if (!rest.isEmpty())
            return AiChatDisplayHelper::collapseRepeatedParagraphs(rest);
    }
    const JsRegexMatch split = paragraphBreak.match(text);
    // Without a blank line the whole text is the first paragraph. A line holding only white space
    // counts as blank.
    const QString first = split.hasMatch() ? text.first(split.start()) : text;
    return shortened(jsTrim(first), summaryLength);
}

QString formatPromptSection(const AiContextWorkingMemory& memory)
{
    if (memory.isEmpty())
        return {};
    QStringList touches;
    // Touches are formatted before the list is built, so if all of them format to nothing, their
    // heading is left out as well.
    for (const AiContextLastTouch& touch : memory.lastTouches) {
        const QString line = touch.formatLine();
        if (!line.isEmpty())
            touches << line;
    }
    const QString goal = jsTrim(memory.activeGoal);
    const QString openFile = jsTrim(memory.openFilePath);
    QStringList lines{QStringLiteral("## Working memory (this Orvane chat \u2014 binding)"),
                      QStringLiteral("Carry these facts forward. Follow-ups refer to this thread.")};
    if (!goal.isEmpty())
        lines << QString() << QStringLiteral("Active goal: ") + goal;
    // No blank line goes in front, so the open file sits directly below the goal, or below the
    // introduction when there is no goal.
    if (!openFile.isEmpty())
        lines << QStringLiteral("Open file: ") + openFile;
    appendList(lines, QStringLiteral("Composer targets:"), memory.composerTargets);
    appendList(lines, QStringLiteral("Recently edited in this chat:"), memory.editedPaths);
    appendList(lines, QStringLiteral("Last edits (structured \u2014 prefer for follow-ups):"), touches);
    appendList(lines, QStringLiteral("User constraints:"), memory.constraints);
    appendList(lines, QStringLiteral("Decisions / facts:"), memory.facts);
    return jsTrimEnd(lines.join(QLatin1Char('\n')));
}

} // namespace AiContextWorkingMemoryHelper
