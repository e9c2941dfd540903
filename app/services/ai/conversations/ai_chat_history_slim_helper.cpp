// Compact forms of stored assistant messages.
#include "services/ai/conversations/ai_chat_history_slim_helper.h"

#include "kernels/js/js_json.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include <QSet>

#include <limits>
#include <memory>

namespace {

using Json = nlohmann::ordered_json;

// Group 1 is the path, group 2 the payload up to the next three backticks. Further attributes may
// follow the path on the opening line, but the marker comment must be the very next line.
const JsRegex& synthesizedFileFence()
{
    static const JsRegex pattern(
        u"```orvane-file\\s+path=\"([^\"]+)\"[^\\n]*\\n<!-- orvane-cursor-file-diff -->\\n([\\s\\S]*?)```",
        JsRegex::Multiline);
    return pattern;
}

const JsRegex& thinkingFence()
{
    static const JsRegex pattern(u"```(?:orvane-thinking|thinking)\\s*\\n([\\s\\S]*?)```", JsRegex::Multiline);
    return pattern;
}

// Needs only the opening line, so it also finds file fences without the marker or without a
// closing fence.
const JsRegex& filePathAttr()
{
    static const JsRegex pattern(u"```orvane-file\\s+path=\"([^\"]+)\"");
    return pattern;
}

// A value read as text: a JSON string as it is, another scalar in its JSON
// form; none for null, objects and arrays.
std::optional<QString> slimTextOf(const Json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null() || value.is_object() || value.is_array() || value.is_discarded())
        return std::nullopt;
    return QString::fromStdString(value.dump());
}

// Takes a JSON integer or a text that reads as one: "12" gives 12, while 12.5, true and a value
// outside the int range give none. A null pointer is accepted, so the result of member can be
// passed straight in.
std::optional<int> jsonInt(const Json* value)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_number_integer()) {
        const qint64 number = value->get<qint64>();
        if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
            return int(number);
        return std::nullopt;
    }
    bool ok = false;
    const int parsed = slimTextOf(*value).value_or(QString()).toInt(&ok);
    return ok ? std::optional<int>(parsed) : std::nullopt;
}

// The pointer leads into the object itself and dies with it, or when that key is erased.
const Json* member(const Json& object, const char* key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

bool omittedLineText(const Json& entry)
{
    // An entry without text reads as empty, which is no placeholder, so such a line is kept.
    const Json* text = member(entry, "text");
    return AiChatHistorySlimHelper::isOmittedPlaceholder(text ? slimTextOf(*text).value_or(QString()) : QString());
}

// Fence lines ("```" at a line start) in `text`, counted up to `end`.
int fenceLinesBefore(QStringView text, qsizetype end)
{
    int count = 0;
    // Backticks in the middle of a line are passed over. `end` limits where a fence may start.
    for (qsizetype at = text.indexOf(u"```"); at >= 0 && at < end; at = text.indexOf(u"```", at + 3)) {
        if (at == 0 || text[at - 1] == u'\n')
            ++count;
    }
    return count;
}

// The head and tail sample of a huge text in which no fence crosses the cut:
// a fence the head leaves open is closed, and when the tail starts inside a
// fence a plain one is opened before it. A surrogate pair is never split.
QString fenceSafeSample(const QString& text)
{
    using Slim = AiChatHistorySlimHelper;
    // The text must be longer than either sample; slimForHistory calls this only above
    // sampledAbove.
    qsizetype headEnd = Slim::sampleHead;
    if (QChar(text[headEnd - 1]).isHighSurrogate())
        --headEnd;
    qsizetype tailStart = text.size() - Slim::sampleTail;
    if (QChar(text[tailStart]).isLowSurrogate())
        ++tailStart;
    QString sample = text.first(headEnd);
    // An odd number of fence lines means the last one is still open at the cut.
    if (fenceLinesBefore(text, headEnd) % 2 == 1)
        sample += QStringLiteral("\n```");
    sample += QLatin1Char('\n');
    // Counted over the full text, not the sample, because fences in the dropped middle also decide
    // whether the tail starts inside one.
    if (fenceLinesBefore(text, tailStart) % 2 == 1)
        sample += QStringLiteral("```\n");
    sample += QStringView(text).mid(tailStart);
    return sample;
}

std::shared_ptr<const AiFileDiffActivity> emptyFileDiff(const QString& path)
{
    auto diff = std::make_shared<AiFileDiffActivity>();
    diff->path = path;
    return diff;
}

std::shared_ptr<const AiFileDiffActivity> fileDiffFromMetaFence(const QString& body, const QString& path)
{
    // With an unreadable payload the file still shows up, with its path alone.
    const Json payload = JsJson::parse(body);
    if (payload.is_discarded() || !payload.is_object())
        return emptyFileDiff(path);
    auto diff = std::make_shared<AiFileDiffActivity>();
    diff->path = path;
    if (const Json* lines = member(payload, "previewLines"); lines && lines->is_array()) {
        for (const Json& entry : *lines) {
            // The limit counts lines kept, so skipped placeholders do not use it up.
            if (diff->previewLines.size() >= AiChatHistorySlimHelper::previewLinesKept)
                break;
            if (!entry.is_object() || omittedLineText(entry))
                continue;
            AiDiffLine line;
            const Json* type = member(entry, "t");
            const QString kind = type ? slimTextOf(*type).value_or(QString()) : QString();
            // An unknown or missing type falls back to context.
            line.type = kind == u"add" ? AiDiffLineType::add
                        : kind == u"remove" ? AiDiffLineType::remove
                                            : AiDiffLineType::context;
            const Json* text = member(entry, "text");
            line.text = text ? slimTextOf(*text).value_or(QString()) : QString();
            line.oldLineNumber = jsonInt(member(entry, "o"));
            line.newLineNumber = jsonInt(member(entry, "n"));
            diff->previewLines << line;
        }
    }
    if (const Json* diffString = member(payload, "diffString")) {
        const QString text = slimTextOf(*diffString).value_or(QString());
        if (!text.isEmpty() && !AiChatHistorySlimHelper::isOmittedPlaceholder(text))
            diff->diffString = text.left(AiFileDiffActivity::maxDiffStringLength);
    }
    diff->additions = jsonInt(member(payload, "additions")).value_or(0);
    diff->deletions = jsonInt(member(payload, "deletions")).value_or(0);
    diff->remainingLineCount = jsonInt(member(payload, "remainingLineCount")).value_or(0);
    diff->hunkCount = jsonInt(member(payload, "hunkCount")).value_or(0);
    const Json* isNew = member(payload, "isNewFile");
    // Only a JSON boolean counts; the string "true" leaves the flag false.
    diff->isNewFile = isNew && isNew->is_boolean() && isNew->get<bool>();
    return diff;
}

} // namespace

bool AiChatHistorySlimHelper::isOmittedPlaceholder(QStringView text)
{
    if (text.isEmpty())
        return false;
    const QStringView trimmed = jsTrimmedView(text);
    // The control character is compared both raw and trimmed, so it is recognised with white space
    // around it as well.
    if (text == u"\u0001" || trimmed == u"\u0001")
        return true;
    // A cheap test that spares ordinary text the regular expression below.
    if (!trimmed.contains(u"omitted", Qt::CaseInsensitive))
        return false;
    if (trimmed.contains(u"\u2026[omitted ") || trimmed.contains(u"...[omitted "))
        return true;
    // Matches anywhere in the text, as in "[omitted 120 chars]".
    static const JsRegex omittedNote(u"\\[omitted\\s+\\d+\\s+chars\\]", JsRegex::CaseInsensitive);
    return omittedNote.hasMatch(trimmed.toString());
}

QString AiChatHistorySlimHelper::sampleForMetaScan(const QString& text)
{
    if (text.size() <= sampleWholeUpTo)
        return text;
    // The cuts may fall inside a fence, unlike in fenceSafeSample; the result is scanned for
    // markers here, not stored as history.
    return text.first(sampleHead) + QLatin1Char('\n') + text.last(sampleTail);
}

QString AiChatHistorySlimHelper::compactFileFencePayload(const QString& payload, const QString& path)
{
    const Json decoded = JsJson::parse(payload);
    // An unreadable payload is replaced by a valid one with zero counts, so the rewritten fence
    // can still be parsed. The path remains in its opening line.
    if (decoded.is_discarded() || !decoded.is_object()) {
        Json empty = Json::object();
        empty["additions"] = 0;
        empty["deletions"] = 0;
        empty["isNewFile"] = false;
        empty["isStreaming"] = false;
        empty["previewLines"] = Json::array();
        return JsJson::stringify(empty);
    }
    // Starts from a copy, so keys not handled below pass through unchanged.
    Json compact = decoded;
    compact.erase("oldContent");
    compact.erase("newContent");
    if (const Json* diffString = member(compact, "diffString")) {
        // Taken as a copy, because the pointer is no longer valid once the key is erased.
        const QString text = slimTextOf(*diffString).value_or(QString());
        if (text.isEmpty() || isOmittedPlaceholder(text))
            compact.erase("diffString");
        else
            compact["diffString"] = text.left(diffStringKept).toStdString();
    }
    Json lines = Json::array();
    if (const Json* preview = member(compact, "previewLines"); preview && preview->is_array()) {
        for (const Json& entry : *preview) {
            if (lines.size() >= std::size_t(previewLinesKept))
                break;
            if (entry.is_object() && !omittedLineText(entry))
                lines.push_back(entry);
        }
    }
    // Assigned only after the loop, which was still reading the old array inside `compact`. The
    // key is an array afterwards even if it was missing before.
    compact["previewLines"] = std::move(lines);
    compact["isStreaming"] = false;
    // The path from the fence wins over one in the payload.
    compact["path"] = path.toStdString();
    return JsJson::stringify(compact);
}

QString AiChatHistorySlimHelper::slimForHistory(const QString& text)
{
    QString slim = jsTrim(text);
    if (slim.isEmpty())
        return slim;
    // Sampling comes first: it bounds the work of both patterns below, and the fences it closes
    // keep them from pairing a fence in the head with one in the tail.
    if (slim.size() > sampledAbove)
        slim = fenceSafeSample(slim);
    // The fence is rebuilt from path and payload alone, so other attributes on its opening line
    // are dropped.
    slim = synthesizedFileFence().replaceAll(slim, [](const JsRegexMatch& match) {
        const QString path = match.captured(1);
        return QStringLiteral("\n```orvane-file path=\"") + path
               + QStringLiteral("\"\n<!-- orvane-cursor-file-diff -->\n")
               + compactFileFencePayload(jsTrim(match.captured(2)), path) + QStringLiteral("\n```\n");
    });
    return thinkingFence().replaceAll(slim, [](const JsRegexMatch& match) {
        const QStringView body = match.capturedView(1);
        // A short block stays as it was, its fence name included; a longer one is cut and comes
        // out as "orvane-thinking" with an ellipsis.
        if (body.size() <= thinkingKept)
            return match.captured(0);
        return QStringLiteral("```orvane-thinking\n") + jsTrimEnd(body.first(thinkingKept))
               + QStringLiteral("\n\u2026\n```");
    });
}

bool AiChatHistorySlimHelper::looksLikeProcessLog(const QString& text)
{
    if (text.isEmpty())
        return false;
    // In a long text only the head and tail are searched, so a marker found solely in the middle
    // does not count.
    const QString sample = sampleForMetaScan(text);
    for (const char16_t* marker : {u"orvane-file", u"orvane-thinking", u"orvane-activity", u"orvane-command",
                                   u"```thinking"}) {
        if (sample.contains(QStringView(marker)))
            return true;
    }
    return false;
}

ParsedAiChatDisplay AiChatHistorySlimHelper::metaDisplayFromContent(const QString& text)
{
    const QString sample = sampleForMetaScan(text);
    static const JsRegex plainThinking(u"```thinking\\b");
    // The two counts cannot overlap, because this pattern needs "thinking" right after the
    // backticks.
    const int thinkingCount =
        int(sample.count(QStringLiteral("```orvane-thinking")) + plainThinking.allMatches(sample).size());

    QList<AiActivityItem> activities;
    QSet<QString> seen;
    const auto add = [&](const QString& path, std::shared_ptr<const AiFileDiffActivity> diff) {
        seen.insert(path);
        activities << AiActivityItem::fromFileDiff(std::move(diff));
    };
    // Fences with a payload go first, since they carry line counts and previews. The second pass
    // adds bare paths for files not yet seen, and both share one limit.
    for (const JsRegexMatch& match : synthesizedFileFence().allMatches(sample)) {
        if (activities.size() >= metaFileActivities)
            break;
        const QString path = jsTrim(match.captured(1));
        if (!path.isEmpty() && !seen.contains(path))
            add(path, fileDiffFromMetaFence(jsTrim(match.captured(2)), path));
    }
    for (const JsRegexMatch& match : filePathAttr().allMatches(sample)) {
        if (activities.size() >= metaFileActivities)
            break;
        const QString path = match.captured(1);
        if (!seen.contains(path))
            add(path, emptyFileDiff(path));
    }

    ParsedAiChatDisplay display = ParsedAiChatDisplay::empty();
    // The blocks are empty, so only their number tells anything. It is capped, while the label
    // below gives the full count: "Thought" for one, "4 thinking steps" for four.
    for (int i = 0; i < qMin(thinkingCount, metaThinkingBlocks); ++i)
        display.thinkingBlocks << QString();
    if (thinkingCount > 0) {
        const QString label = thinkingCount == 1 ? QStringLiteral("Thought")
                                                 : QString::number(thinkingCount) + QStringLiteral(" thinking steps");
        display.timeline << AiChatTimelineThinking{label, std::nullopt, false};
    }
    if (!activities.isEmpty())
        display.timeline << AiChatTimelineActivities{activities};
    display.activities = activities;
    display.hasFileChanges = !activities.isEmpty();
    // Counts the distinct paths listed, so it never exceeds metaFileActivities.
    display.fileChangeCount = int(activities.size());
    return display;
}
