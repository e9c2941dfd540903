// Shell tool calls of the agent as command cards of the work log.
#include "services/ai/tools/ai_cursor_shell_helper.h"

#include "model/ai/ai_cursor_tool_payload_helper.h"
#include "services/project/ai_line_start.h"
#include "services/ai/tools/ai_shell_command_title_helper.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include <algorithm>

using Payload = AiCursorToolPayloadHelper;

namespace {

// These strings are both written by commandFenceFromActivity and searched for by
// stripShellFencesForKey. Changing one means that blocks in texts written before are no longer
// found and replaced.
constexpr QStringView shellMarker = u"<!-- orvane-cursor-shell -->";
constexpr QStringView commandOpening = u"```orvane-command";
constexpr QStringView shellCodeFence = u"```";

const JsRegex& exitCodePattern()
{
    // The minus sign is part of the capture, so "exit code: -1" yields -1. The pattern is built
    // once, on first use.
    static const JsRegex re(u"exit code:\\s*(-?\\d+)", JsRegex::CaseInsensitive);
    return re;
}

// Whether an ASCII text holds "exit code:", letter case aside.
bool mentionsExitCode(QStringView text)
{
    constexpr QStringView rest = u"xit code:";
    // The bound keeps both the letter at `at` and the whole of `rest` after it inside the text, so
    // the look at the next place cannot run past the end.
    for (qsizetype at = 0; at + 1 + rest.size() <= text.size(); ++at) {
        // Only "x" and "X" fold to "x": the next place rules out most
        // letters "e" before the library's caseless compare.
        if ((text[at].unicode() | 0x20) == u'e' && (text[at + 1].unicode() | 0x20) == u'x'
            && text.sliced(at + 1, rest.size()).compare(rest, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// commandFenceFromActivity makes its fence one longer than this, so that nothing in the body can
// close the block.
qsizetype longestBacktickRun(QStringView text)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c == u'`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Where the backtick run that holds `at` starts.
qsizetype runStart(QStringView text, qsizetype at)
{
    while (at > 0 && text[at - 1] == u'`')
        --at;
    return at;
}

// The first run of at least `width` backticks from `from`, or -1.
qsizetype runOfAtLeast(QStringView text, qsizetype from, qsizetype width)
{
    // A run that is too short is skipped as a whole, so its tail is not measured again as a
    // separate run.
    for (qsizetype at = text.indexOf(u'`', from); at >= 0; at = text.indexOf(u'`', at)) {
        qsizetype end = at;
        while (end < text.size() && text[end] == u'`')
            ++end;
        if (end - at >= width)
            return at;
        at = end;
    }
    return -1;
}

std::optional<int> parseExitCode(QStringView text)
{
    // Most output lines hold no exit code: on ASCII text the pattern needs
    // its words as they are, letter case aside.
    if (aiIsAsciiLine(text) && !mentionsExitCode(text))
        return std::nullopt;
    const JsRegexMatch m = exitCodePattern().match(text.toString());
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    // Digits that do not fit an int clear `ok` and give no exit code instead of a wrong one.
    const int code = m.capturedView(1).toInt(&ok);
    return ok ? std::optional<int>(code) : std::nullopt;
}

// Looks for a single command, then for a list, and last at the summary text. An empty result means
// the call gets no card.
QStringList commandsFromArgs(const std::optional<QVariantMap>& args, const QString& argsSummary)
{
    if (args) {
        if (auto single = Payload::firstNonEmpty(*args, {u"command", u"cmd", u"script", u"shell_command",
                                                         u"shellCommand"}))
            return {*single};
        const QVariant list = args->value(QStringLiteral("commands"));
        // A list decides the matter even if every entry is blank: the empty result is returned and
        // the summary is not tried.
        if (Payload::isList(list)) {
            QStringList commands;
            for (const QVariant& item : list.toList()) {
                const QString command = jsTrim(Payload::textOf(item).value_or(QString()));
                if (!command.isEmpty())
                    commands.append(command);
            }
            return commands;
        }
    }
    const QString summary = jsTrim(argsSummary);
    // A comma rules the summary out as a command, since it may be a list of argument names such as
    // "command, cwd". A real command with a comma is passed over as well.
    if (!summary.isEmpty() && !summary.contains(u','))
        return {summary};
    return {};
}

// Matches two or more identifiers separated by commas. "command, cwd" matches; "npm test" and the
// single word "command" do not.
bool looksLikeArgKeyList(const QString& summary)
{
    static const JsRegex re(u"^[a-zA-Z_][\\w]*(?:,\\s*[a-zA-Z_][\\w]*)+$");
    return re.hasMatch(summary);
}

QString titleFromArgs(const std::optional<QVariantMap>& args, const QString& argsSummary,
                      const QStringList& commands)
{
    if (args) {
        // Titles up to 96 characters stay whole; a longer one is cut to 93 and gets an ellipsis,
        // 94 in all.
        if (auto title = Payload::firstNonEmpty(*args, {u"description", u"purpose", u"reason", u"task", u"title"}))
            return title->size() <= 96 ? *title : title->first(93) + u'\u2026';
    }
    const QString summary = jsTrim(argsSummary);
    // The summary serves as a title only if it is short and reads as neither a "command:" line nor
    // a list of argument names. Otherwise the title is derived from the commands.
    if (!summary.isEmpty() && !summary.startsWith(u"command:") && summary.size() <= 96
        && !looksLikeArgKeyList(summary))
        return summary;
    return AiShellCommandTitleHelper::summarize(commands);
}

// Declared ahead because the two functions call each other: a map can hold a value that has to be
// opened in turn.
std::optional<QString> outputTextOfMap(const QVariantMap& map);

// Turns a tool result of whatever shape into one trimmed text. No value and blank text give no
// answer, while a value of another type may give an empty string, so callers have to check for
// both.
std::optional<QString> extractOutputText(const QVariant& result)
{
    if (!Payload::isPresent(result))
        return std::nullopt;
    if (Payload::isText(result)) {
        const QString text = jsTrim(result.toString());
        if (text.isEmpty())
            return std::nullopt;
        // Text that can be read as a map is opened like one, so the card shows the output inside
        // it and not the raw wrapping. If that map yields nothing, the raw text is not used in its
        // place.
        if (const auto map = Payload::asMap(text))
            return outputTextOfMap(*map);
        return text;
    }
    if (Payload::isMap(result))
        return outputTextOfMap(*Payload::asMap(result));
    return jsTrim(Payload::textOf(result).value_or(QString()));
}

std::optional<QString> outputTextOfMap(const QVariantMap& map)
{
    // The order of the keys is the priority, and the first text that is not blank is taken alone:
    // "output" goes before "stdout", and the texts are not joined.
    for (const char16_t* key : {u"output", u"stdout", u"stderr", u"combinedOutput", u"text", u"result", u"content",
                                u"message"}) {
        const QVariant value = map.value(QString::fromUtf16(key));
        if (Payload::isText(value) && !jsIsBlank(value.toString()))
            return jsTrim(value.toString());
    }
    const QVariant stdoutValue = map.value(QStringLiteral("stdout"));
    const QVariant stderrValue = map.value(QStringLiteral("stderr"));
    // Catches streams that are present but not text, such as lists. From here on the two are
    // joined, and the result is returned even when it is empty, so the nested values and the exit
    // code below are not consulted.
    const bool stdoutOther = map.contains(QStringLiteral("stdout")) && !Payload::isText(stdoutValue);
    const bool stderrOther = map.contains(QStringLiteral("stderr")) && !Payload::isText(stderrValue);
    if (stdoutOther || stderrOther) {
        QStringList parts;
        for (const QVariant& value : {stdoutValue, stderrValue}) {
            const QString text = jsTrim(Payload::textOf(value).value_or(QString()));
            if (!text.isEmpty())
                parts.append(text);
        }
        return parts.join(u'\n');
    }
    // "result" was tried above as plain text; here it is opened as a nested value. An empty nested
    // answer does not stop the search.
    for (const char16_t* key : {u"value", u"success", u"data", u"result"}) {
        const QVariant value = map.value(QString::fromUtf16(key));
        if (!Payload::isPresent(value))
            continue;
        const auto nested = extractOutputText(value);
        if (nested && !nested->isEmpty())
            return nested;
    }
    // With nothing but an exit code, a line is made in the wording that parseExitCode reads. A
    // result of {value: {exitCode: 2}} thus becomes "exit code: 2", and the code is found again in
    // the output lines although exitCodeFromResult does not look into nested maps.
    QVariant exitCode = map.value(QStringLiteral("exitCode"));
    if (!map.contains(QStringLiteral("exitCode")))
        exitCode = map.value(QStringLiteral("exit_code"));
    if (Payload::isPresent(exitCode))
        return QStringLiteral("exit code: ") + Payload::textOf(exitCode).value_or(QString());
    return std::nullopt;
}

QStringList outputLinesFromResult(const QVariant& result)
{
    const auto text = extractOutputText(result);
    if (!text || jsIsBlank(*text))
        return {};
    return text->split(u'\n');
}

// Whether one of the block's lines is exactly the id line. A plain substring
// test would take the block of call a10 for the block of call a1.
bool blockHasIdLine(QStringView block, const QString& idLine)
{
    // Blanks at the end of a line are ignored, so a carriage return does not hide the id; blanks
    // at the start do count.
    for (QStringView line : block.split(u'\n'))
        if (jsTrimEnd(line) == idLine)
            return true;
    return false;
}

} // namespace

// Exact names are checked first, then parts of names. The exception for "semantic" applies to
// names with "terminal" only; a name that contains "shell" has already been accepted.
bool AiCursorShellHelper::isShellTool(QStringView toolName)
{
    const QString name = Payload::normalizedWord(toolName);
    if (name.isEmpty())
        return false;
    if (Payload::isOneOf(name, {u"shell", u"run_terminal_cmd", u"terminal", u"bash", u"execute_command", u"run_command"}))
        return true;
    if (name.contains(u"shell"))
        return true;
    return name.contains(u"terminal") && !name.contains(u"semantic");
}

bool AiCursorShellHelper::shouldRecordStatus(QStringView status)
{
    return Payload::isOneOf(Payload::normalizedWord(status),
                   {u"running", u"in_progress", u"completed", u"complete", u"success", u"error", u"failed"});
}

// Builds the card in a fixed order: commands, output lines, exit code, outcome. No card comes out
// for a tool that is not a shell, a blank call id or a call without a command.
std::optional<AiCommandActivity> AiCursorShellHelper::activityFromToolCall(const QVariant& args,
                                                                          const QString& argsSummary,
                                                                          const QVariant& result,
                                                                          const QString& callId,
                                                                          const QString& toolName,
                                                                          const QString& status)
{
    const QString id = jsTrim(callId);
    if (!isShellTool(toolName) || id.isEmpty())
        return std::nullopt;
    const auto argsMap = Payload::asMap(args);
    const QStringList commands = commandsFromArgs(argsMap, argsSummary);
    if (commands.isEmpty())
        return std::nullopt;
    const QStringList lines = outputLinesFromResult(result);
    const auto exitCode = resolveExitCode(lines, result);
    const OutcomeFlags flags = shellOutcomeFlags(exitCode, Payload::normalizedWord(status), lines);

    AiCommandActivity activity;
    activity.title = titleFromArgs(argsMap, argsSummary, commands);
    // Output is held back while the call counts as running, though it was already used to work out
    // the outcome.
    activity.outputLines = flags.running ? QStringList() : lines;
    // This id ends up in the block's id line, by which upsertSynthesizedFence finds the earlier
    // block of the same call.
    activity.blockId = QStringLiteral("cursor:") + id;
    activity.commands = commands;
    activity.isRunning = flags.running;
    activity.isSuccess = flags.completed;
    activity.isError = flags.failed;
    return activity;
}

// Writes the card as a fenced block: marker, id, optional title, status, commands, output.
// stripShellFencesForKey depends on this layout, with the marker after the opening and the id on a
// line of its own.
std::optional<QString> AiCursorShellHelper::commandFenceFromActivity(const AiCommandActivity& activity)
{
    const QString id = jsTrim(activity.blockId);
    if (id.isEmpty())
        return std::nullopt;
    QString body;
    // Every entry ends with a newline, which also puts the closing fence at the start of a line.
    const auto line = [&body](QStringView text) {
        body += text;
        body += u'\n';
    };
    line(shellMarker);
    line(QString(QStringLiteral("id: ") + id));
    const QString title = jsTrim(activity.title);
    if (!title.isEmpty())
        line(QString(QStringLiteral("title: ") + title));
    const auto exitCode = resolveExitCode(activity.outputLines);
    QString state = QStringLiteral("running");
    // Errors are tested first. A card marked as successful whose output says "exit code: 1" is
    // written as an error, and one marked as failed stays an error even with code 0.
    if (activity.isError || (exitCode && *exitCode != 0))
        state = QStringLiteral("error");
    else if (activity.isSuccess || (exitCode && *exitCode == 0))
        state = QStringLiteral("success");
    line(QString(QStringLiteral("status: ") + state));
    for (const QString& command : activity.commands)
        line(QString(QStringLiteral("run: ") + command));
    for (const QString& output : activity.outputLines)
        line(output);
    // Commands and output are kept verbatim: a fence longer than any backtick
    // run in them is the only thing that closes the block.
    const QString fence(std::max(shellCodeFence.size(), longestBacktickRun(body) + 1), u'`');
    // commandOpening brings its own three backticks, so they are cut off before the longer fence
    // goes in front. A run of 4 in the body gives a fence of 5.
    return fence + commandOpening.sliced(shellCodeFence.size()).toString() + u'\n' + body + fence + QStringLiteral("\n\n");
}

// Removes the earlier blocks of this id before appending the new one, so an updated block moves to
// the end of the text. With a blank id nothing can be matched and the block is just appended.
QString AiCursorShellHelper::upsertSynthesizedFence(const QString& blockId, const QString& text, const QString& block)
{
    const QString id = jsTrim(blockId);
    const QString base = id.isEmpty() ? text : stripShellFencesForKey(text, id);
    return base + block;
}

// Finds blocks by their marker, works out where each starts and ends, and removes those whose id
// line matches exactly. blockId must be in the form written to the block, "cursor:" prefix
// included.
QString AiCursorShellHelper::stripShellFencesForKey(const QString& text, const QString& blockId)
{
    const QString idLine = QStringLiteral("id: ") + blockId;
    QString out = text;
    qsizetype from = 0;
    while (from <= out.size()) {
        const qsizetype marker = out.indexOf(shellMarker, from);
        if (marker < 0)
            break;
        // The nearest opening at or before the marker is taken as the start of its block.
        const qsizetype opening = out.lastIndexOf(commandOpening, marker);
        // Moves past the marker before any `continue`, so the loop advances even when no opening
        // is found.
        from = marker + shellMarker.size();
        if (opening < 0)
            continue;
        // A block opened by a longer fence closes at a run at least as long;
        // without one it is read from a later backtick of its run, down to
        // three (a closer glued to the opener).
        qsizetype start = runStart(out, opening);
        // The opening text matches the last three backticks of a longer fence. With five of them
        // starting at 10, `opening` is 12 and the width is 12 + 3 - 10 = 5.
        qsizetype width = opening + shellCodeFence.size() - start;
        qsizetype close = runOfAtLeast(out, from, width);
        while (close < 0 && width > shellCodeFence.size()) {
            ++start;
            --width;
            close = runOfAtLeast(out, from, width);
        }
        // A block without a closer, such as one cut off while being written, reaches to the end of
        // the text.
        qsizetype end = out.size();
        if (close >= 0) {
            end = close + width;
            // Takes one newline along with the block; commandFenceFromActivity writes two, so the
            // second stays in the text.
            if (end < out.size() && out.at(end) == u'\n')
                ++end;
        }
        if (blockHasIdLine(QStringView(out).sliced(start, end - start), idLine)) {
            out.remove(start, end - start);
            // The rest of the text has moved left to `start`, so the search resumes there; the old
            // position would skip what moved up.
            from = start;
        }
    }
    return out;
}

std::optional<int> AiCursorShellHelper::exitCodeFromOutputText(const QString& text)
{
    return parseExitCode(jsTrimmedView(text));
}

// The first line with a readable code wins, even if a later line states another.
std::optional<int> AiCursorShellHelper::exitCodeFromOutputLines(const QStringList& lines)
{
    for (const QString& line : lines)
        if (const auto code = parseExitCode(jsTrimmedView(line)))
            return code;
    return std::nullopt;
}

// Text is searched for the "exit code:" wording, a map for its field. In a map only whole numbers
// and strings that hold one count; a double or a bool gives no code.
std::optional<int> AiCursorShellHelper::exitCodeFromResult(const QVariant& result)
{
    if (Payload::isText(result))
        return exitCodeFromOutputText(result.toString());
    const auto map = Payload::asMap(result);
    if (!map)
        return std::nullopt;
    // "exitCode" wins whenever the key exists, even if its value is unusable; "exit_code" is then
    // not tried.
    const QVariant value = map->contains(QStringLiteral("exitCode")) ? map->value(QStringLiteral("exitCode"))
                                                                      : map->value(QStringLiteral("exit_code"));
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        bool ok = false;
        const int code = value.toInt(&ok);
        return ok ? std::optional<int>(code) : std::nullopt;
    }
    case QMetaType::QString: {
        bool ok = false;
        const int code = jsTrim(value.toString()).toInt(&ok);
        return ok ? std::optional<int>(code) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// The result is asked before the printed lines, so {exitCode: 0, output: "exit code: 1"} resolves
// to 0: a command may print the code of some other program.
std::optional<int> AiCursorShellHelper::resolveExitCode(const QStringList& outputLines, const QVariant& result)
{
    if (const auto code = exitCodeFromResult(result))
        return code;
    return exitCodeFromOutputLines(outputLines);
}

// Evidence is weighed in order: exit code, then failure wording in the output, then the reported
// status. A call reported as running that has exit code 0 is therefore completed. An unknown
// status with no other evidence leaves all three flags false.
AiCursorShellHelper::OutcomeFlags AiCursorShellHelper::shellOutcomeFlags(std::optional<int> exitCode,
                                                                        const QString& status,
                                                                        const QStringList& outputLines)
{
    OutcomeFlags flags;
    if (exitCode) {
        flags.completed = *exitCode == 0;
        flags.failed = !flags.completed;
        return flags;
    }
    // Placed ahead of the status because a tool call can be reported as completed although the
    // command inside it failed.
    if (outputLooksLikeFailure(outputLines)) {
        flags.failed = true;
        return flags;
    }
    const QString word = Payload::normalizedWord(status);
    flags.running = word == u"running" || word == u"in_progress";
    flags.failed = word == u"error" || word == u"failed";
    flags.completed = !flags.running && !flags.failed && Payload::isOneOf(word, {u"completed", u"complete", u"success"});
    return flags;
}

// A guess from typical shell messages, used only when there is no exit code. One matching line is
// enough, wherever it stands in the output.
bool AiCursorShellHelper::outputLooksLikeFailure(const QStringList& lines)
{
    static const JsRegex segfault(u"\\bsegmentation fault\\b");
    static const JsRegex killed(u"\\bkilled\\b");
    static const JsRegex errorStart(u"^\\s*error:", JsRegex::CaseInsensitive);
    // Needs a word after the colon, so "build error: missing file" matches in mid-line while a
    // bare "0 error:" does not. errorStart accepts the bare form, but only at the start of a line.
    static const JsRegex errorWord(u"\\berror:\\s+\\w");
    for (const QString& raw : lines) {
        const QString line = jsTrim(raw);
        if (line.isEmpty())
            continue;
        const QString lower = line.toLower();
        if (lower.contains(u"no such file or directory") || lower.contains(u"command not found")
            || lower.contains(u"permission denied") || lower.contains(u"not a valid identifier"))
            return true;
        // The patterns without the case-insensitive option are run on the lowercased line;
        // errorStart ignores case itself and gets the original.
        if (segfault.hasMatch(lower) || killed.hasMatch(lower) || errorStart.hasMatch(line)
            || errorWord.hasMatch(lower))
            return true;
    }
    return false;
}

bool AiCursorShellHelper::isVerifyBridgeCurl(const QStringList& commands)
{
    // The commands are joined before the test, so the loopback address and the path or port may
    // stand in different entries of the list.
    const QString joined = commands.join(u' ').toLower();
    return joined.contains(u"127.0.0.1") && (joined.contains(u"/verify") || joined.contains(u":4782"));
}

std::optional<QString> AiCursorShellHelper::outputTextFromResult(const QVariant& result)
{
    return extractOutputText(result);
}
