// The agent's exploration tool calls as one line each in the explore activity block of the message text.
#include "services/ai/tools/ai_cursor_explore_helper.h"

#include "model/ai/ai_cursor_tool_payload_helper.h"
#include "model/ai/ai_path_display_helper.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

using Payload = AiCursorToolPayloadHelper;

namespace {

// Turns the agent's exploration calls into short text lines and keeps them in one marked code
// fence inside the message text. kindOf sorts a tool name into a kind, and exploreLineFromToolCall
// picks the argument that describes that kind of call. activityFenceFromLines wraps the collected
// lines with the opening and the marker, and the upsert functions use the same two strings to find
// that fence again and replace it. Writing and finding must therefore agree on these constants.
// Nothing is stored here: the text itself holds the state.
constexpr QStringView exploreMarker = u"<!-- orvane-cursor-explore -->";
constexpr QStringView exploreActivityOpening = u"```orvane-activity";
constexpr QStringView exploreCodeFence = u"```";

enum class Kind { None, Read, Grep, Glob, Semantic, List, WebSearch, Browse, Fetch, Task };

Kind kindOf(QStringView toolName)
{
    const QString name = Payload::normalizedWord(toolName);
    if (name.isEmpty())
        return Kind::None;
    if (name == u"read")
        return Kind::Read;
    if (name == u"grep")
        return Kind::Grep;
    if (Payload::isOneOf(name, {u"glob", u"glob_file_search"}))
        return Kind::Glob;
    // Besides the known names, any name holding both `semantic` and `search` is taken, in whatever
    // order they stand.
    if (Payload::isOneOf(name, {u"codebase_search", u"semanticsearch", u"sem_search", u"semantic_search"})
        || (name.contains(u"semantic") && name.contains(u"search")))
        return Kind::Semantic;
    if (Payload::isOneOf(name, {u"ls", u"list_dir", u"listdirectory"}))
        return Kind::List;
    if (Payload::isOneOf(name, {u"web_search", u"websearch"}))
        return Kind::WebSearch;
    if (name == u"browse")
        return Kind::Browse;
    if (Payload::isOneOf(name, {u"fetch", u"webfetch", u"web_fetch"}))
        return Kind::Fetch;
    if (name == u"task")
        return Kind::Task;
    return Kind::None;
}

std::optional<QString> pathFromSummary(const QString& argsSummary)
{
    const QString summary = jsTrim(argsSummary);
    if (summary.isEmpty())
        return std::nullopt;
    static const JsRegex keyed(u"(?:path|file):\\s*(\\S+)", JsRegex::CaseInsensitive);
    const JsRegexMatch m = keyed.match(summary);
    if (m.hasMatch())
        return m.captured(1);
    static const JsRegex blank(u"\\s");
    // Without a label the summary is taken as a path if it is a single word; `reading src/a.cpp`
    // has a blank in it and gives nothing.
    if (blank.hasMatch(summary))
        return std::nullopt;
    return summary;
}

std::optional<QString> readLine(const std::optional<QVariantMap>& args, const QString& argsSummary)
{
    std::optional<QString> raw;
    if (args)
        raw = Payload::firstNonEmpty(*args, {u"path", u"file_path", u"filePath", u"relativePath", u"relative_path"});
    // The summary is a fallback for calls whose arguments are no map or name no path.
    if (!raw)
        raw = pathFromSummary(argsSummary);
    if (!raw)
        return std::nullopt;
    const QString path = AiPathDisplayHelper::forChat(*raw);
    if (path.isEmpty())
        return std::nullopt;
    std::optional<qint64> first;
    std::optional<qint64> count;
    if (args) {
        // The presence of the key decides, not its value: an `offset` that cannot be read as an
        // integer does not fall back to `start_line`. The same holds for `limit` and `line_count`.
        first = Payload::readInteger(args->contains(QStringLiteral("offset")) ? args->value(QStringLiteral("offset"))
                                                                                : args->value(QStringLiteral("start_line")));
        count = Payload::readInteger(args->contains(QStringLiteral("limit")) ? args->value(QStringLiteral("limit"))
                                                                               : args->value(QStringLiteral("line_count")));
    }
    // The end is inclusive, hence the minus one: offset 10 with limit 5 gives `10-14`. If either
    // number is missing, or the count is zero or negative, the line names the path alone.
    if (first && count && *count > 0)
        return QStringLiteral("explore: %1:%2-%3").arg(path).arg(*first).arg(*first + *count - 1);
    return QStringLiteral("explore: ") + path;
}

std::optional<QString> prefixed(QStringView prefix, const std::optional<QString>& value)
{
    // An absent value stays absent, so a call without its describing argument yields no line
    // instead of a bare prefix.
    if (!value)
        return std::nullopt;
    return prefix.toString() + *value;
}

} // namespace

bool AiCursorExploreHelper::isExploreTool(QStringView toolName)
{
    return kindOf(toolName) != Kind::None;
}

bool AiCursorExploreHelper::shouldRecordStatus(QStringView status)
{
    // Running calls are accepted as well as finished ones, unlike the edit helper's status test,
    // which waits for the edit to be done.
    return Payload::isOneOf(Payload::normalizedWord(status), {u"running", u"in_progress", u"completed", u"complete", u"success"});
}

std::optional<QString> AiCursorExploreHelper::exploreLineFromToolCall(const QVariant& args, const QString& argsSummary,
                                                                      const QString& toolName)
{
    const auto map = Payload::asMap(args);
    // Arguments that are no map become an empty variant here. The summary is passed on for reads
    // alone, since the other kinds are described by named arguments.
    const QVariant asVariant = map ? QVariant(*map) : QVariant();
    switch (kindOf(toolName)) {
    case Kind::None:
        return std::nullopt;
    case Kind::Read:
        return readLine(map, argsSummary);
    case Kind::Grep: {
        const auto pattern = Payload::firstNonEmpty(asVariant, {u"pattern", u"query", u"regex"});
        if (!pattern)
            return std::nullopt;
        // The place searched is optional: with the pattern `foo` and no path the line is `grep:
        // foo`.
        const auto path = Payload::firstNonEmpty(asVariant, {u"path", u"glob", u"targetDirectory", u"target_directory"});
        QString line = QStringLiteral("grep: ") + *pattern;
        if (path)
            line += QStringLiteral(" in ") + AiPathDisplayHelper::forChat(*path);
        return line;
    }
    case Kind::Glob:
        return prefixed(u"glob: ", Payload::firstNonEmpty(asVariant, {u"globPattern", u"glob_pattern", u"pattern"}));
    case Kind::Semantic:
        return prefixed(u"semantic_search: ",
                        Payload::firstNonEmpty(asVariant, {u"query", u"search", u"pattern", u"text"}));
    case Kind::List:
        // Listings share this one fixed line whatever folder they name, so it does not depend on
        // the arguments.
        return QStringLiteral("explore: map");
    case Kind::WebSearch:
        return prefixed(u"web_search: ", Payload::firstNonEmpty(asVariant, {u"query", u"search", u"text"}));
    case Kind::Browse:
        return prefixed(u"browse: ", Payload::firstNonEmpty(asVariant, {u"url", u"uri", u"link"}));
    case Kind::Fetch:
        return prefixed(u"fetch: ", Payload::firstNonEmpty(asVariant, {u"url", u"uri", u"link"}));
    case Kind::Task:
        return prefixed(u"task: ", Payload::firstNonEmpty(asVariant, {u"description", u"prompt", u"task", u"text"}));
    }
    return std::nullopt;
}

QString AiCursorExploreHelper::dedupeKey(const QVariant& args, const QString& argsSummary, const QString& toolName)
{
    // The key is the tool name followed by the non-empty arguments in the fixed order of the list
    // below, for example `grep|path=src|pattern=foo`. Two calls that differ in a listed argument
    // get different keys; offset and limit are listed so that reads of different ranges of one
    // file stay apart.
    QStringList parts{Payload::normalizedWord(toolName)};
    if (const auto map = Payload::asMap(args)) {
        for (const char16_t* key : {u"path", u"file_path", u"filePath", u"pattern", u"globPattern", u"query", u"url",
                                    u"description", u"offset", u"limit"}) {
            const QString name = QString::fromUtf16(key);
            const QString value = jsTrim(Payload::textOf(map->value(name)).value_or(QString()));
            if (!value.isEmpty())
                parts.append(name + u'=' + value);
        }
    } else {
        // The summary stands in for the arguments only when they are no map; a map without any
        // listed value leaves the tool name alone as the key.
        const QString summary = jsTrim(argsSummary);
        if (!summary.isEmpty())
            parts.append(summary);
    }
    return parts.join(u'|');
}

std::optional<QString> AiCursorExploreHelper::activityFenceFromLines(const QStringList& lines)
{
    if (lines.isEmpty())
        return std::nullopt;
    // The leading line break puts the fence on a line of its own when it is appended to running
    // text. The marker directly follows the opening line, which is what lets markedFenceEdit
    // search backwards from it.
    return QStringLiteral("\n") + exploreActivityOpening.toString() + u'\n' + exploreMarker.toString() + u'\n' + lines.join(u'\n') + u'\n'
        + exploreCodeFence.toString() + u'\n';
}

QString AiCursorExploreHelper::upsertSynthesizedFence(const QString& text, const QString& block)
{
    return upsertMarkedFence(text, block, exploreMarker, exploreActivityOpening);
}

AiCursorExploreHelper::FenceEdit AiCursorExploreHelper::synthesizedFenceEdit(const QString& text, const QString& block)
{
    return markedFenceEdit(text, block, exploreMarker, exploreActivityOpening);
}

QString AiCursorExploreHelper::upsertMarkedFence(const QString& text, const QString& block, QStringView marker,
                                                 QStringView opening)
{
    const FenceEdit edit = markedFenceEdit(text, block, marker, opening);
    // The edit keeps 0 <= start <= end <= the text's length, which `first` and `sliced` require.
    // For an append both parts meet at the end and the text is kept whole.
    return text.first(edit.start) + edit.replacement + text.sliced(edit.end);
}

AiCursorExploreHelper::FenceEdit AiCursorExploreHelper::markedFenceEdit(const QString& text, const QString& block,
                                                                        QStringView marker, QStringView opening)
{
    const FenceEdit append{text.size(), text.size(), block};
    // The marker is searched first and the opening backwards from it, so an unmarked fence with
    // the same opening earlier in the text is not the one picked when the marked fence has its own
    // opening.
    const qsizetype markerAt = text.indexOf(marker);
    if (markerAt < 0)
        return append;
    const qsizetype start = text.lastIndexOf(opening, markerAt);
    if (start < 0)
        return append;
    // The line break before the old block lies outside the replaced range and stays in the text.
    // Keeping the block's own leading break too would add a blank line on each update.
    const QString replacement = jsTrimStart(block);
    const qsizetype close = text.indexOf(exploreCodeFence, markerAt);
    if (close < 0)
        return {start, text.size(), replacement};
    // The block brings its own final line break, so the old one directly after the closing fence
    // is taken into the range; otherwise repeated updates would pile up empty lines.
    qsizetype end = close + exploreCodeFence.size();
    if (end < text.size() && text.at(end) == u'\n')
        ++end;
    return {start, end, replacement};
}
