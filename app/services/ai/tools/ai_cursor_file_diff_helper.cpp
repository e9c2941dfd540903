// File-change cards of the agent's work log.
#include "services/ai/tools/ai_cursor_file_diff_helper.h"

#include "services/ai/conversations/ai_chat_history_slim_helper.h"
#include "services/ai/tools/ai_cursor_edit_paths_helper.h"
#include "services/ai/core/ai_packed_strings.h"
#include "services/project/ai_line_start.h"
#include "services/project/diff_baseline_helper.h"
#include "kernels/diff/text_diff_helper.h"
#include "kernels/js/js_json.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include <nlohmann/json.hpp>

#include <QVarLengthArray>

#include <climits>
#include <cstring>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using Json = nlohmann::ordered_json;

// Writes file changes as marked code fences in the message text and reads them back as cards. On
// the way out fileDiffFenceFromActivity wraps the JSON of encodePayload, and
// upsertSynthesizedFence puts the block in place of the earlier one for the same file. On the way
// in a fence body goes through PayloadTextReader, or the JSON reader when that gives up, into a
// FilePayload; fillFromPayload then completes it from the diff string, the file texts and the
// baselines. Both readers must give the same FilePayload for the same text. The functions share no
// changing state.
constexpr QStringView fileDiffMarker = u"<!-- orvane-cursor-file-diff -->";
constexpr QStringView fileDiffCodeFence = u"```";

bool isDiffPlaceholder(const std::optional<QString>& text)
{
    // An absent text is not a placeholder, so callers may pass an optional without testing it
    // first.
    return text && AiChatHistorySlimHelper::isOmittedPlaceholder(*text);
}

// Absent for a placeholder: a text that was not passed along is no content.
std::optional<QString> withoutPlaceholder(std::optional<QString> text)
{
    return isDiffPlaceholder(text) ? std::nullopt : text;
}

bool isUsableOld(const std::optional<QString>& old)
{
    // An empty old text is as unusable as a missing one: a diff against either shows the whole new
    // text as added.
    return old && !old->isEmpty() && !AiChatHistorySlimHelper::isOmittedPlaceholder(*old);
}

// Reads a number leniently, from an integer, a finite fraction or a numeric string. A value such
// as 3000000000, which does not fit an int, gives none and is not wrapped.
std::optional<int> readInt(const Json& value)
{
    if (value.is_number_integer()) {
        const std::int64_t number = value.get<std::int64_t>();
        if (number >= INT_MIN && number <= INT_MAX)
            return static_cast<int>(number);
        return std::nullopt;
    }
    if (value.is_number_unsigned()) {
        const std::uint64_t number = value.get<std::uint64_t>();
        return number <= std::uint64_t(INT_MAX) ? std::optional<int>(static_cast<int>(number)) : std::nullopt;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The range is tested before the cast because converting a double that does not fit an int
        // is undefined behaviour. The cast drops the fraction: 3.7 gives 3 and -3.7 gives -3.
        if (std::isfinite(number) && std::abs(number) < 2147483647.0)
            return static_cast<int>(number);
        return std::nullopt;
    }
    if (value.is_string()) {
        bool ok = false;
        // Surrounding blanks are allowed, so ` 12 ` gives 12, while `12px` fails as a whole and
        // gives none.
        const int parsed = jsTrim(QString::fromStdString(value.get<std::string>())).toInt(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

// An absent or unreadable count becomes 0, which fillFromPayload treats as not given and tries to
// work out.
int countOf(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? 0 : readInt(*it).value_or(0);
}

// A member of another type counts as absent and is not converted, so a number under a text key
// gives none.
std::optional<QString> textOf(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}

const JsRegex& openingLinePattern()
{
    // The path runs to the first quote without a backslash before it: the group takes either a
    // plain character or a backslash with the character after it. The captured text still holds
    // its escapes, and upsertSynthesizedFence turns `\"` back into a quote.
    static const JsRegex re(u"```orvane-file\\s+path=\"((?:[^\"\\\\]|\\\\.)*)\"");
    return re;
}

} // namespace

std::optional<QString> AiCursorFileDiffHelper::capDiffString(const std::optional<QString>& diff)
{
    // Blank texts and placeholders give none, so a caller that gets a value has something to
    // parse. The cut counts characters, not lines, and may end inside a line.
    if (!diff || jsIsBlank(*diff) || AiChatHistorySlimHelper::isOmittedPlaceholder(*diff))
        return std::nullopt;
    return diff->left(AiFileDiffActivity::maxDiffStringLength);
}

int AiCursorFileDiffHelper::lineCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    const QStringList pieces = text.split(u'\n');
    // A final line break ends the last line and does not open another: `a\nb\n` splits into three
    // pieces with an empty last one and counts 2, the same as `a\nb`.
    return int(pieces.size()) - (pieces.last().isEmpty() ? 1 : 0);
}

bool AiCursorFileDiffHelper::isNewFileCard(int additions, int deletions, bool isStreaming,
                                           const std::optional<QString>& oldContent)
{
    // A deletion or a non-empty old text proves the file existed, whatever the other counts say.
    if (deletions > 0 || (oldContent && !oldContent->isEmpty()))
        return false;
    // Before any addition is known, a card still streaming may be for a new file; a finished one
    // without additions is not.
    if (additions < 1)
        return isStreaming;
    return true;
}

std::optional<QString> AiCursorFileDiffHelper::lookupExisting(const QString& path, const AiFileTextMap& files)
{
    // An exact key wins over any match by trailing segments, which depends on the map's order when
    // several keys fit.
    const auto exact = files.constFind(path);
    if (exact != files.cend())
        return exact.value();
    // Whether `longer` ends with "/" + `shorter`.
    const auto endsWithSegments = [](QStringView longer, QStringView shorter) {
        // The size test comes first so that the index of the character before the suffix is valid.
        // That character must be a slash: `src/lib/a.cpp` matches `lib/a.cpp`, but `mylib/a.cpp`
        // does not.
        return longer.size() > shorter.size() && longer.endsWith(shorter)
               && longer[longer.size() - shorter.size() - 1] == u'/';
    };
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        // Both directions are tried because either side may be the longer one, such as an absolute
        // path against a project-relative key.
        if (endsWithSegments(it.key(), path) || endsWithSegments(path, it.key()))
            return it.value();
    }
    return std::nullopt;
}

std::optional<QString> AiCursorFileDiffHelper::lookupBaseline(const QString& path, const AiFileTextMap& baselines,
                                                              const AiFileTextMap& files)
{
    // The baselines are asked first because the old side of a diff is wanted; the current files
    // serve when no baseline key matches.
    if (auto baseline = lookupExisting(path, baselines))
        return baseline;
    return lookupExisting(path, files);
}

// Context lines count for neither side. The result covers the lines given and nothing more, so for
// a shortened preview it is the count of what is shown.
std::pair<int, int> AiCursorFileDiffHelper::countsFromPreviewLines(const QList<AiDiffLine>& lines)
{
    int added = 0;
    int removed = 0;
    for (const AiDiffLine& line : lines) {
        if (line.type == AiDiffLineType::add)
            ++added;
        else if (line.type == AiDiffLineType::remove)
            ++removed;
    }
    return {added, removed};
}

QList<AiDiffLine> AiCursorFileDiffHelper::previewFromDiffString(const std::optional<QString>& diff)
{
    QList<AiDiffLine> lines;
    if (!diff || jsIsBlank(*diff) || AiChatHistorySlimHelper::isOmittedPlaceholder(*diff))
        return lines;
    // Only the two start numbers are captured; the lengths after the commas are optional and
    // unused.
    static const JsRegex hunkHeader(u"^@@\\s+-(\\d+)(?:,\\d+)?\\s+\\+(\\d+)(?:,\\d+)?\\s+@@");
    // A diff without hunk headers is numbered from 1 on both sides.
    int oldLine = 1;
    int newLine = 1;
    for (const QString& line : diff->split(u'\n')) {
        if (lines.size() >= maxPreviewLines)
            break;
        // A header sets both counters to the hunk's start. After `@@ -10,2 +12,3 @@`, a context
        // line gets 10 and 12, a removed line then 11, and an added line then 13. A header that
        // does not match, such as a bare `@@`, is dropped and the counters run on.
        if (line.startsWith(u"@@")) {
            const JsRegexMatch m = hunkHeader.match(line);
            if (m.hasMatch()) {
                bool ok = false;
                const int oldStart = m.capturedView(1).toInt(&ok);
                // A number too large for an int leaves the running counter as it was.
                if (ok)
                    oldLine = oldStart;
                const int newStart = m.capturedView(2).toInt(&ok);
                if (ok)
                    newLine = newStart;
            }
            continue;
        }
        if (line.startsWith(u"---") || line.startsWith(u"+++") || line.startsWith(u'\\'))
            continue;
        // An empty line is taken as a blank context line that lost its leading space. It is not
        // shown, but both counters must step over it or the later line numbers would be too low.
        if (line.isEmpty()) {
            ++oldLine;
            ++newLine;
            continue;
        }
        if (line.startsWith(u'+')) {
            // An added line exists in the new text alone, so it has no old number and moves just
            // the new counter; a removed line is the mirror of this.
            lines.append(AiDiffLine{AiDiffLineType::add, line.sliced(1), std::nullopt, newLine++});
        } else if (line.startsWith(u'-')) {
            lines.append(AiDiffLine{AiDiffLineType::remove, line.sliced(1), oldLine++, std::nullopt});
        } else {
            // A line without any prefix is still shown as context, with its text whole.
            const QString text = line.startsWith(u' ') ? line.sliced(1) : line;
            lines.append(AiDiffLine{AiDiffLineType::context, text, oldLine++, newLine++});
        }
    }
    return lines;
}

int AiCursorFileDiffHelper::remainingChangedLinesInDiffString(const std::optional<QString>& diff, int shownLines)
{
    if (!diff)
        return 0;
    int changed = 0;
    for (const QString& line : diff->split(u'\n')) {
        // The file headers `---` and `+++` begin with the same signs as changed lines and are left
        // out of the count.
        if ((line.startsWith(u'+') && !line.startsWith(u"+++")) || (line.startsWith(u'-') && !line.startsWith(u"---")))
            ++changed;
    }
    // The floor at zero covers previews that show more lines than the diff changes, since shown
    // context lines are part of the number passed in.
    return std::max(0, changed - shownLines);
}

// Writes the members both payload readers look up by name. A renamed or added member must also be
// changed in payloadFromJson and in PayloadTextReader, whose keyOf sorts names by their length.
QString AiCursorFileDiffHelper::encodePayload(const AiFileDiffActivity& activity)
{
    Json payload = Json::object();
    payload["additions"] = activity.additions;
    payload["deletions"] = activity.deletions;
    payload["isNewFile"] = activity.isNewFile;
    payload["isStreaming"] = activity.isStreaming;
    payload["remainingLineCount"] = activity.remainingLineCount;
    payload["hunkCount"] = activity.hunkCount;
    Json preview = Json::array();
    for (const AiDiffLine& line : activity.previewLines) {
        // The limit is checked against the entries written, so a placeholder line that is skipped
        // does not use up a place.
        if (preview.size() >= std::size_t(maxPreviewLines))
            break;
        if (AiChatHistorySlimHelper::isOmittedPlaceholder(line.text))
            continue;
        Json entry = Json::object();
        entry["t"] = line.type == AiDiffLineType::add ? "add" : line.type == AiDiffLineType::remove ? "remove" : "context";
        entry["text"] = utf8(line.text);
        // Line numbers are written only where they exist: an added line carries `n` alone, a
        // removed one `o` alone, and a context line made from a diff carries both.
        if (line.oldLineNumber)
            entry["o"] = *line.oldLineNumber;
        if (line.newLineNumber)
            entry["n"] = *line.newLineNumber;
        preview.push_back(std::move(entry));
    }
    payload["previewLines"] = std::move(preview);
    if (const auto diff = capDiffString(activity.diffString); diff && !diff->isEmpty())
        payload["diffString"] = utf8(*diff);
    // The file texts travel in the payload only while the card streams, and only when short. For a
    // finished card fillFromPayload looks them up in the maps its caller passes, which keeps the
    // message text small.
    if (activity.isStreaming) {
        const auto small = [](const std::optional<QString>& text) {
            return text && !text->isEmpty() && !AiChatHistorySlimHelper::isOmittedPlaceholder(*text)
                && text->size() <= maxStreamingContentLength;
        };
        if (small(activity.oldContent))
            payload["oldContent"] = utf8(*activity.oldContent);
        if (small(activity.newContent))
            payload["newContent"] = utf8(*activity.newContent);
    }
    return JsJson::stringify(payload);
}

std::optional<QString> AiCursorFileDiffHelper::fileDiffFenceFromActivity(const AiFileDiffActivity& activity)
{
    // A card without a path cannot be found again by upsertSynthesizedFence, so no fence is made
    // for it.
    const QString path = jsTrim(activity.path);
    if (path.isEmpty())
        return std::nullopt;
    QString escaped = path;
    // The path stands in quotes on the opening line, so its own quotes are escaped;
    // openingLinePattern reads past them.
    escaped.replace(u'"', QStringLiteral("\\\""));
    // Three backticks in the body would close the block early. In JSON text
    // a backtick stands only inside strings, where its escape reads back the same.
    QString payload = encodePayload(activity);
    payload.replace(u'`', QStringLiteral("\\u0060"));
    return QStringLiteral("\n```orvane-file path=\"") + escaped + QStringLiteral("\"\n") + fileDiffMarker.toString()
        + u'\n' + payload + QStringLiteral("\n```\n");
}

bool AiCursorFileDiffHelper::pathsReferToSameFile(const QString& a, const QString& b)
{
    return cleanPathsReferToSameFile(cleanFilePath(a), cleanFilePath(b));
}

QString AiCursorFileDiffHelper::cleanFilePath(const QString& path)
{
    QString text = jsTrim(path);
    text.replace(u'\\', u'/');
    // Most work is avoided when there is no double slash. It is tested after the backslashes are
    // turned, so `lib\\/a.cpp` and similar mixtures are still reduced to `lib/a.cpp`.
    if (!text.contains(QLatin1StringView("//")))
        return text;
    static const JsRegex slashes(u"/+");
    return slashes.replaceAll(text, u"/");
}

bool AiCursorFileDiffHelper::cleanPathsReferToSameFile(QStringView left, QStringView right)
{
    // An empty path refers to no file, not even to another empty one.
    if (left.isEmpty() || right.isEmpty())
        return false;
    const auto endsWithDirOf = [](QStringView longer, QStringView shorter) {
        return longer.size() > shorter.size() && longer.endsWith(shorter)
               && longer[longer.size() - shorter.size() - 1] == u'/';
    };
    // Equal, or one ending in the other at a slash: `lib/a.cpp` and `a.cpp` are taken as the same
    // file, `ba.cpp` and `a.cpp` are not. The comparison is case-sensitive and expects paths that
    // cleanFilePath has already treated.
    return left == right || endsWithDirOf(left, right) || endsWithDirOf(right, left);
}

QString AiCursorFileDiffHelper::upsertSynthesizedFence(const QString& text, const QString& block, const QString& path)
{
    const QString target = jsTrim(path);
    // Without a path there is nothing to match, and the block is simply added at the end.
    if (target.isEmpty())
        return text + block;
    // The line break before the old block stays in the text, so the new block's own leading one is
    // dropped when it is put in place. The append at the end keeps it.
    const QString replacement = block.startsWith(u'\n') ? block.sliced(1) : block;
    qsizetype from = 0;
    while (true) {
        const JsRegexMatch m = openingLinePattern().match(text, from);
        if (!m.hasMatch())
            break;
        // Moving on before the tests lets the `continue` below go to the next opening line;
        // without this step the same one would be found forever.
        from = m.end();
        QString found = m.captured(1);
        // Undoes the quote escaping of fileDiffFenceFromActivity, so that both sides are compared
        // as real paths.
        found.replace(QStringLiteral("\\\""), QStringLiteral("\""));
        if (!pathsReferToSameFile(found, target))
            continue;
        // The marker must belong to this block: it has to come before the
        // block's own closing fence, or a legacy block without a marker would
        // be replaced together with everything up to a later marked block.
        const qsizetype marker = text.indexOf(fileDiffMarker, m.start());
        const qsizetype ownClose = text.indexOf(fileDiffCodeFence, m.end());
        if (marker < 0 || (ownClose >= 0 && ownClose < marker))
            continue;
        const qsizetype close = text.indexOf(fileDiffCodeFence, marker + fileDiffMarker.size());
        // An unfinished block, as in a text still streaming, has no closing fence: everything from
        // its opening line on is replaced.
        if (close < 0)
            return text.first(m.start()) + replacement;
        qsizetype end = close + fileDiffCodeFence.size();
        // The block ends with its own line break, so the old one goes too and repeated updates do
        // not add empty lines.
        if (end < text.size() && text.at(end) == u'\n')
            ++end;
        return text.first(m.start()) + replacement + text.sliced(end);
    }
    return text + block;
}

// Tells whether a card looks like a whole file listed as added because its old text was not known.
// ensureDiffCounts then prefers a preview built from the diff string.
bool AiCursorFileDiffHelper::looksLikeMissingBaselineDump(const AiFileDiffActivity& activity)
{
    if (activity.additions <= 0 && activity.deletions <= 0)
        return false;
    const bool missing = !activity.oldContent || !DiffBaselineHelper::isUsableBaselineText(*activity.oldContent);
    // With no preview to judge by, the counts and the missing old text decide.
    if (activity.previewLines.isEmpty())
        return activity.additions > 0 && missing;
    for (const AiDiffLine& line : activity.previewLines)
        if (line.type != AiDiffLineType::add)
            return false;
    if (activity.deletions > 0)
        return missing;
    // With a known old text, a preview made up of additions is still suspect when it covers them
    // all: 3 additions and 3 shown lines qualify, 10 additions and 3 shown lines do not unless the
    // file is new.
    return missing || activity.isNewFile || activity.previewLines.size() >= activity.additions;
}

// Fills in missing counts and preview lines from the best source at hand: the diff string, then
// the preview itself, then a fresh comparison of the texts. The steps stand in that order, and the
// first that applies returns. The given card is not changed; a completed copy comes back.
AiFileDiffActivity AiCursorFileDiffHelper::ensureDiffCounts(const AiFileDiffActivity& activity)
{
    const bool noCounts = activity.additions == 0 && activity.deletions == 0;
    const bool dump = looksLikeMissingBaselineDump(activity);
    if (activity.previewLines.isEmpty() || dump) {
        const QList<AiDiffLine> fromDiff = previewFromDiffString(activity.diffString);
        if (activity.diffString && !fromDiff.isEmpty()) {
            const auto [a, d] = countsFromPreviewLines(fromDiff);
            AiFileDiffActivity out = activity;
            // Counts that came with the card win, since the preview may show just a part of the
            // change. With both at 0 and a diff showing two added lines, additions becomes 2.
            out.additions = noCounts && a > 0 ? a : activity.additions;
            out.deletions = noCounts && d >= 1 ? d : activity.deletions;
            // A deletion from either source rules out a new file; otherwise the card's own claim
            // stands.
            out.isNewFile = activity.deletions > 0 || d > 0 ? false : activity.isNewFile;
            out.remainingLineCount = activity.remainingLineCount >= 1
                ? activity.remainingLineCount
                : remainingChangedLinesInDiffString(activity.diffString, int(fromDiff.size()));
            out.hunkCount = activity.hunkCount >= 1 ? activity.hunkCount : 1;
            out.previewLines = fromDiff;
            return out;
        }
    }
    // Reached when the diff string gave nothing. A preview of context lines alone yields no counts
    // and falls through to the comparison of the texts.
    if (noCounts && !activity.previewLines.isEmpty()) {
        const auto [a, d] = countsFromPreviewLines(activity.previewLines);
        if (a > 0 || d > 0) {
            AiFileDiffActivity out = activity;
            out.additions = a;
            out.deletions = d;
            out.isNewFile = isNewFileCard(a, d, activity.isStreaming, activity.oldContent);
            return out;
        }
    }
    // A card with both counts and a preview needs nothing more, even if it looked like a dump,
    // because no diff string was there to replace it.
    if (!noCounts && !activity.previewLines.isEmpty())
        return activity;
    if (!activity.newContent || activity.newContent->isEmpty()
        || AiChatHistorySlimHelper::isOmittedPlaceholder(*activity.newContent))
        return activity;
    const bool usableOld = isUsableOld(activity.oldContent);
    // Without an old text the comparison would show the entire new text as added, so it is made
    // only when that agrees with the card. Additions of 3 against a new text of 200 lines point to
    // an edit, and the card is left as it is.
    if (!usableOld
        && (activity.deletions > 0
            || (activity.additions > 0
                && (!activity.isNewFile || activity.additions < lineCount(*activity.newContent)))))
        return activity;
    // The new text is passed first and the old one second. An empty old text makes the whole new
    // text an addition.
    const TextDiffResult r = TextDiffHelper::computePreview(*activity.newContent,
                                                                       usableOld ? *activity.oldContent : QString());
    if (r.additions() == 0 && r.deletions() == 0 && r.lines().isEmpty())
        return activity;
    AiFileDiffActivity out = activity;
    if (noCounts) {
        out.additions = r.additions();
        out.deletions = r.deletions();
    }
    // An existing preview is kept, so the comparison may supply counts to a card whose preview had
    // only context lines.
    if (activity.previewLines.isEmpty() && !r.lines().isEmpty())
        out.previewLines = r.lines();
    // Decided last, from the counts as they now stand, because the comparison may have found
    // deletions.
    out.isNewFile = isNewFileCard(out.additions, out.deletions, activity.isStreaming, activity.oldContent);
    out.remainingLineCount = activity.remainingLineCount >= 1 ? activity.remainingLineCount : r.remainingLineCount();
    out.hunkCount = activity.hunkCount >= 1 ? activity.hunkCount : r.hunkCount();
    return out;
}

namespace {

// The payload members a card is built from, read either from the JSON value
// or straight from the text.
struct FilePayload {
    QList<AiDiffLine> previewLines; // without omitted placeholders
    std::optional<QString> oldContent;
    std::optional<QString> newContent;
    std::optional<QString> diffString;
    // For the counts, 0 also means that the payload gave none, and fillFromPayload fills them in
    // where it can.
    int additions = 0;
    int deletions = 0;
    int remainingLineCount = 0;
    int hunkCount = 0;
    bool isStreaming = false; // the member is the literal true
    bool isNewFile = false;   // likewise
};

AiDiffLineType lineTypeOf(QStringView type)
{
    constexpr QStringView add = u"add";
    constexpr QStringView remove = u"remove";
    // Compared in place: the types are a few characters long.
    const auto is = [&](QStringView known) {
        // The sizes must match before memcmp runs, as it reads the full length of the known word
        // from both sides.
        return type.size() == known.size()
               && std::memcmp(type.utf16(), known.utf16(), size_t(known.size()) * sizeof(char16_t)) == 0;
    };
    // Any other word, an empty one included, reads as context, so an unknown type is still shown
    // and not counted as a change.
    return is(add) ? AiDiffLineType::add : is(remove) ? AiDiffLineType::remove : AiDiffLineType::context;
}

// Takes the members out of a parsed object. PayloadTextReader reads the same members by hand, so a
// rule changed here, such as which types are accepted, has to change there too.
FilePayload payloadFromJson(const Json& payload)
{
    FilePayload read;
    const auto linesIt = payload.find("previewLines");
    if (linesIt != payload.end() && linesIt->is_array()) {
        for (const Json& line : *linesIt) {
            // Entries that are not objects are passed over and the rest of the array is still
            // read.
            if (!line.is_object())
                continue;
            AiDiffLine diffLine;
            diffLine.type = lineTypeOf(textOf(line, "t").value_or(QString()));
            diffLine.text = textOf(line, "text").value_or(QString());
            // A number that is present but unreadable leaves the line without one; the line itself
            // is kept.
            if (const auto o = line.find("o"); o != line.end())
                diffLine.oldLineNumber = readInt(*o);
            if (const auto n = line.find("n"); n != line.end())
                diffLine.newLineNumber = readInt(*n);
            if (!AiChatHistorySlimHelper::isOmittedPlaceholder(diffLine.text))
                read.previewLines.append(diffLine);
        }
    }
    read.oldContent = textOf(payload, "oldContent");
    read.newContent = textOf(payload, "newContent");
    read.diffString = textOf(payload, "diffString");
    read.additions = countOf(payload, "additions");
    read.deletions = countOf(payload, "deletions");
    read.remainingLineCount = countOf(payload, "remainingLineCount");
    read.hunkCount = countOf(payload, "hunkCount");
    const auto streamingIt = payload.find("isStreaming");
    // The comparison holds for the JSON literal alone: 1 or the string `true` does not set the
    // flag. The same goes for the next member.
    read.isStreaming = streamingIt != payload.end() && *streamingIt == true;
    const auto newFileIt = payload.find("isNewFile");
    read.isNewFile = newFileIt != payload.end() && *newFileIt == true;
    return read;
}

// Reads the payload's usual shape straight from the text: an object whose
// members are the card's, holding strings, integers of up to 18 digits and
// literals, with the preview lines an array of flat objects. Gives up (for
// the JSON reader to decide) on everything else: a repeated member, a nested
// value where none belongs, fractions, exponents, long numbers, surrogates,
// escaped keys, and every malformed text.
class PayloadTextReader {
public:
    // `texts`: where the preview lines keep their texts; none for a buffer
    // of the card's own.
    explicit PayloadTextReader(QStringView text, AiPackedStringRun* texts = nullptr)
        : m_p(text.utf16())
        , m_end(text.utf16() + text.size())
        , m_texts(texts)
    {
    }

    std::optional<FilePayload> read()
    {
        FilePayload payload;
        // Each known member goes to the method for its type. The names meant for preview lines,
        // met at this level, are skipped like unknown ones.
        const bool ok = members([&](Key key) {
            switch (key) {
            case Key::previewLines:
                return previewLines(payload.previewLines);
            case Key::oldContent:
                return text(payload.oldContent);
            case Key::newContent:
                return text(payload.newContent);
            case Key::diffString:
                return text(payload.diffString);
            case Key::additions:
                return count(payload.additions);
            case Key::deletions:
                return count(payload.deletions);
            case Key::remainingLineCount:
                return count(payload.remainingLineCount);
            case Key::hunkCount:
                return count(payload.hunkCount);
            case Key::isStreaming:
                return isTrue(payload.isStreaming);
            case Key::isNewFile:
                return isTrue(payload.isNewFile);
            default:
                return scalar(nullptr);
            }
        });
        // On failure the half-filled payload is thrown away, so the JSON reader starts from
        // nothing and no members are mixed.
        if (!ok)
            return std::nullopt;
        skipSpace();
        // Text after the closing brace makes the whole payload malformed, so the cursor has to be
        // at the end.
        if (m_p != m_end)
            return std::nullopt;
        return payload;
    }

private:
    // The values serve as bit positions in the 32-bit `seen` mask of members(); the last one is
    // 14, and the list must stay below 32 entries.
    enum class Key {
        other,
        previewLines,
        oldContent,
        newContent,
        diffString,
        additions,
        deletions,
        remainingLineCount,
        hunkCount,
        isStreaming,
        isNewFile,
        t,
        text,
        o,
        n,
    };

    // One scalar value as read.
    struct Scalar {
        // scalar() sets a kind for strings, integers and true. The literals false and null leave
        // it alone, so a Scalar must be fresh when it is passed in, or an earlier kind would
        // remain.
        enum Kind { isString, isInteger, isTrue, isOther } kind = isOther;
        QString string;
        std::int64_t integer = 0;
    };

    // Whether `name` is the literal `known`, read without a view of the
    // literal (which would look for the literal's end each time).
    template <std::size_t N>
    static bool isName(QStringView name, const char16_t (&known)[N])
    {
        // N counts the literal's closing zero, hence the minus one: for `text` N is 5 and four
        // units are compared.
        return name.size() == qsizetype(N - 1) && std::memcmp(name.utf16(), known, (N - 1) * sizeof(char16_t)) == 0;
    }

    // Sorts by length first, so a name is compared with the few that could match. A new member
    // must be placed under the case of its own length, or it is read as unknown and skipped.
    static Key keyOf(QStringView name)
    {
        switch (name.size()) {
        case 1:
            return name[0] == u't' ? Key::t : name[0] == u'o' ? Key::o : name[0] == u'n' ? Key::n : Key::other;
        case 4:
            return isName(name, u"text") ? Key::text : Key::other;
        case 9:
            return isName(name, u"additions")   ? Key::additions
                   : isName(name, u"deletions") ? Key::deletions
                   : isName(name, u"hunkCount") ? Key::hunkCount
                   : isName(name, u"isNewFile") ? Key::isNewFile
                                                : Key::other;
        case 10:
            return isName(name, u"oldContent")   ? Key::oldContent
                   : isName(name, u"newContent") ? Key::newContent
                   : isName(name, u"diffString") ? Key::diffString
                                                 : Key::other;
        case 11:
            return isName(name, u"isStreaming") ? Key::isStreaming : Key::other;
        case 12:
            return isName(name, u"previewLines") ? Key::previewLines : Key::other;
        case 18:
            return isName(name, u"remainingLineCount") ? Key::remainingLineCount : Key::other;
        default:
            return Key::other;
        }
    }

    static bool isSpace(char16_t c) { return c == u' ' || c == u'\n' || c == u'\r' || c == u'\t'; }

    // The first place from `p` on that cannot be in a plain key: a quote, a
    // backslash, a control character or one past ASCII; `end` when there is
    // none. Keys are short: most end within the first eight places, read at
    // once where SSE2 is there.
    static const char16_t* keyRunEnd(const char16_t* p, const char16_t* end)
    {
#if defined(__SSE2__)
        // The vector steps stop on the same characters as the plain loop after them; a change to
        // one needs the same change in the other.
        const __m128i quote = _mm_set1_epi16(short(u'"'));
        const __m128i backslash = _mm_set1_epi16(short(u'\\'));
        const __m128i lastControl = _mm_set1_epi16(short(0x1F));
        const __m128i pastAscii = _mm_set1_epi16(short(0xFF80));
        // A step loads 16 bytes, so it runs only while eight units are left and never reads past
        // the end. The remaining units go to the plain loop.
        for (; end - p >= 8; p += 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // Taking 0x1F off with saturation leaves zero for 0x00 to 0x1F, while 0x20 leaves 1,
            // so a zero marks a control character.
            const __m128i control = _mm_cmpeq_epi16(_mm_subs_epu16(units, lastControl), _mm_setzero_si128());
            // The mask keeps the bits above the low seven; a unit with none of them set is ASCII.
            // The result is inverted below, where the other units are the stops.
            const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(units, pastAscii), _mm_setzero_si128());
            const __m128i stops = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi16(units, quote), _mm_cmpeq_epi16(units, backslash)),
                _mm_andnot_si128(ascii, _mm_set1_epi16(-1)));
            // The mask has one bit per byte, thus two per unit. If the third unit is the first to
            // stop, bits 4 and 5 are set, the count of trailing zeros is 4, and half of it is the
            // index 2.
            if (const unsigned mask = unsigned(_mm_movemask_epi8(_mm_or_si128(stops, control))); mask != 0)
                return p + __builtin_ctz(mask) / 2;
        }
#endif
        while (p != end && *p != u'"' && *p != u'\\' && *p >= 0x20 && *p < 0x80)
            ++p;
        return p;
    }

    // Most payloads are written without white space between their tokens:
    // the test of the first character stays inline (the reader's loops are
    // too long for the compiler to inline it of its own accord).
    Q_ALWAYS_INLINE void skipSpace()
    {
        if (m_p != m_end && isSpace(*m_p))
            skipSpaceRun();
    }

    void skipSpaceRun()
    {
        // A local cursor: the loops below need not store the member on each step.
        const char16_t* p = m_p;
        while (p != m_end && isSpace(*p))
            ++p;
        m_p = p;
    }

    Q_ALWAYS_INLINE bool take(char16_t c)
    {
        // The cursor moves only on a match, so a failed try can be followed by a try for another
        // character, as with `}` and then `,`.
        if (m_p == m_end || *m_p != c)
            return false;
        ++m_p;
        return true;
    }

    // The members of the object at the cursor, each value read by `value`;
    // false on a repeated known key or a malformed object.
    template <class Value>
    bool members(Value&& value)
    {
        if (!take(u'{'))
            return false;
        skipSpace();
        if (take(u'}'))
            return true;
        // The mask belongs to this one object: a preview line's object has its own, so the same
        // name in two lines is no repetition.
        quint32 seen = 0;
        for (;;) {
            // Keys are plain: an escape goes to the JSON reader.
            if (!take(u'"'))
                return false;
            const char16_t* nameStart = m_p;
            m_p = keyRunEnd(m_p, m_end);
            // keyRunEnd also stops at a backslash, a control character or one past ASCII. Any of
            // these ends the hand reading, even in a key that would be skipped.
            if (m_p == m_end || *m_p != u'"')
                return false;
            const Key key = keyOf(QStringView(nameStart, m_p));
            ++m_p;
            if (key != Key::other) {
                const quint32 bit = quint32(1) << int(key);
                // With a member given twice, which value stands is left to the JSON reader.
                // Unknown names may repeat, since their values are not kept.
                if (seen & bit)
                    return false;
                seen |= bit;
            }
            skipSpace();
            if (!take(u':'))
                return false;
            skipSpace();
            // The callback has to consume exactly one value, because the next character is
            // expected to be white space, a comma or the closing brace.
            if (!value(key))
                return false;
            skipSpace();
            if (take(u'}'))
                return true;
            if (!take(u','))
                return false;
            // The loop now requires a quote, so a comma directly before the closing brace is
            // rejected as malformed.
            skipSpace();
        }
    }

    bool previewLines(QList<AiDiffLine>& into)
    {
        // A scalar in place of the array is read over and leaves the list empty, as
        // payloadFromJson does; an object here fails and goes to the JSON reader.
        if (m_p == m_end || *m_p != u'[')
            return scalar(nullptr);
        ++m_p;
        skipSpace();
        if (take(u']'))
            return true;
        // The lines' texts are read as views first (of the payload, or of
        // `held` for those with escapes) and written into one allocation once
        // the array is read.
        // The line's fields as read, its text a view: plain values, set one
        // by one (a line with a string in it would be cleared as a block).
        struct ReadLine {
            QStringView text;
            std::optional<int> oldLineNumber;
            std::optional<int> newLineNumber;
            AiDiffLineType type;
        };
        QVarLengthArray<ReadLine, previewLinesReserved> lines;
        // The views in `lines` may point into these strings. Growing the list moves the QString
        // objects but not their character buffers, so the views stay valid until finish() has
        // copied the texts.
        QStringList held;
        const auto write = [&](AiPackedStrings& texts) {
            into.reserve(lines.size());
            for (const ReadLine& read : lines)
                into.append(AiDiffLine{read.type, texts.add(read.text), read.oldLineNumber, read.newLineNumber});
            return true;
        };
        const auto finish = [&] {
            // The total length must be known before the room is asked for, which is why the texts
            // are written only after the last line. For lines of 5 and 7 characters the room is
            // for 12 characters in two strings.
            qsizetype length = 0;
            for (const ReadLine& read : lines)
                length += read.text.size();
            if (m_texts)
                return write(m_texts->room(length, lines.size()));
            AiPackedStrings own(length, lines.size());
            return write(own);
        };
        for (;;) {
            // A line that is a scalar is passed over, like the non-objects in payloadFromJson. A
            // nested array fails in scalar() and ends the hand reading.
            if (m_p != m_end && *m_p == u'{') {
                ReadLine read;
                read.text = QStringView();
                read.oldLineNumber = std::nullopt;
                read.newLineNumber = std::nullopt;
                read.type = AiDiffLineType::context;
                // Members may come in any order or be missing; a missing one keeps the value set
                // above, so a line without a type is context and one without text is empty.
                const bool ok = members([&](Key key) {
                    switch (key) {
                    case Key::t: {
                        // The usual plain string viewed where it stands;
                        // any other value as stringView reads it.
                        if (QStringView value; plainString(value)) {
                            read.type = lineTypeOf(value);
                            return true;
                        }
                        return otherLineType(read.type);
                    }
                    case Key::text:
                        if (plainString(read.text))
                            return true;
                        return otherLineText(read.text, held);
                    case Key::o:
                        return lineNumber(read.oldLineNumber);
                    case Key::n:
                        return lineNumber(read.newLineNumber);
                    default:
                        return scalar(nullptr);
                    }
                });
                if (!ok)
                    return false;
                // A placeholder is one character or holds a bracket.
                if ((read.text.size() != 1 && aiIndexOfChar(read.text, u'[') < 0)
                    || !AiChatHistorySlimHelper::isOmittedPlaceholder(read.text))
                    lines.append(std::move(read));
            } else if (!scalar(nullptr)) {
                return false;
            }
            skipSpace();
            if (take(u']'))
                return finish();
            // After the comma another value is required: in `[{},]` the closing bracket is no
            // scalar, and the reading fails.
            if (!take(u','))
                return false;
            skipSpace();
        }
    }

    // A string at the cursor without escapes, viewed where it stands; false
    // (the cursor left where it was) for anything else.
    Q_ALWAYS_INLINE bool plainString(QStringView& into)
    {
        if (m_p == m_end || *m_p != u'"')
            return false;
        const char16_t* run = m_p + 1;
        const char16_t* p = plainRunEnd(run, m_end);
        // The run also ends at a backslash, a control character or a surrogate. The cursor has not
        // moved by then, so the caller can read the same value again the longer way.
        if (p == m_end || *p != u'"')
            return false;
        into = QStringView(run, p);
        m_p = p + 1;
        return true;
    }

    // A line's type that is not a plain string: one with escapes, or another
    // scalar, which leaves the type as it was.
    Q_NEVER_INLINE bool otherLineType(AiDiffLineType& type)
    {
        std::optional<QStringView> value;
        QString decoded;
        if (!stringView(value, decoded))
            return false;
        // The view may point into `decoded`, which ends with this method, so it is turned into a
        // type before returning.
        if (value)
            type = lineTypeOf(*value);
        return true;
    }

    // A line's text that is not a plain string: one with escapes, decoded
    // into `held`, or another scalar, which reads as no text.
    Q_NEVER_INLINE bool otherLineText(QStringView& text, QStringList& held)
    {
        std::optional<QStringView> value;
        QString decoded;
        if (!stringView(value, decoded))
            return false;
        // `decoded` is non-null only when the string had escapes. It is moved into `held`, which
        // outlives this call, and the view is taken anew from its place there.
        if (!decoded.isNull()) {
            held.append(std::move(decoded));
            value = QStringView(held.constLast());
        }
        text = value ? *value : QStringView();
        return true;
    }

    // A scalar, a string viewed where it stands when it holds no escape
    // (decoded into `decoded` otherwise); `into` is none for other scalars.
    bool stringView(std::optional<QStringView>& into, QString& decoded)
    {
        // Tries the undecoded view first. On a stop other than the closing quote the cursor is
        // still at the opening one, and scalar() reads the string from its start.
        if (m_p != m_end && *m_p == u'"') {
            const char16_t* run = m_p + 1;
            const char16_t* p = plainRunEnd(run, m_end);
            if (p != m_end && *p == u'"') {
                into = QStringView(run, p);
                m_p = p + 1;
                return true;
            }
        }
        Scalar value;
        if (!scalar(&value))
            return false;
        if (value.kind == Scalar::isString) {
            decoded = std::move(value.string);
            into = QStringView(decoded);
        }
        return true;
    }

    bool text(std::optional<QString>& into)
    {
        Scalar value;
        if (!scalar(&value))
            return false;
        // Another scalar under a text member reads as none, the same as textOf on the JSON side.
        if (value.kind == Scalar::isString)
            into = std::move(value.string);
        else
            into.reset();
        return true;
    }

    // As readInt reads the value.
    static std::optional<int> intOf(Scalar& value)
    {
        // An integer outside the int range gives none, yet the value has been read correctly and
        // the payload goes on.
        if (value.kind == Scalar::isInteger) {
            if (value.integer >= INT_MIN && value.integer <= INT_MAX)
                return int(value.integer);
            return std::nullopt;
        }
        if (value.kind == Scalar::isString) {
            bool ok = false;
            // Numeric strings are accepted with blanks around them, which keeps the result equal
            // to readInt for a payload holding `"12"`.
            const int parsed = jsTrimmedView(value.string).toInt(&ok);
            if (ok)
                return parsed;
        }
        return std::nullopt;
    }

    // Whether scalar() reads the value at the cursor as an integer: what
    // does not open a string or a literal.
    bool atInteger() const
    {
        if (m_p == m_end)
            return false;
        const char16_t c = *m_p;
        // Opening brackets and stray characters also count as integers here. The integer reading
        // then fails on them, and the payload goes to the JSON reader.
        return c != u'"' && c != u't' && c != u'f' && c != u'n';
    }

    // intOf of an integer, read straight from the text: the usual count or
    // line number, without a scalar's string.
    bool integerValue(std::optional<int>& into)
    {
        const auto number = JsJson::readShortInteger(m_p, m_end);
        if (!number)
            return false;
        // A magnitude of up to 18 digits fits a signed 64-bit integer, so the conversion and the
        // sign change cannot overflow.
        const auto magnitude = std::int64_t(number->magnitude);
        const std::int64_t value = number->negative ? -magnitude : magnitude;
        // A number that is too large for an int sets none but is not an error: 3000000000 as a
        // count becomes 0 in count(), and the rest is still read.
        into = value >= INT_MIN && value <= INT_MAX ? std::optional<int>(int(value)) : std::nullopt;
        return true;
    }

    bool count(int& into)
    {
        if (atInteger()) {
            std::optional<int> value;
            if (!integerValue(value))
                return false;
            into = value.value_or(0);
            return true;
        }
        Scalar value;
        if (!scalar(&value))
            return false;
        // Reached for strings and literals; those that hold no number count as 0, like countOf.
        into = intOf(value).value_or(0);
        return true;
    }

    bool lineNumber(std::optional<int>& into)
    {
        if (atInteger())
            return integerValue(into);
        Scalar value;
        if (!scalar(&value))
            return false;
        // Unlike a count, an unreadable line number stays absent, because 0 would be shown as a
        // real line.
        into = intOf(value);
        return true;
    }

    bool isTrue(bool& into)
    {
        // The literals read in place; other values as scalars.
        if (m_p != m_end && (*m_p == u't' || *m_p == u'f' || *m_p == u'n')) {
            // The first letter picks the literal expected, and the whole word must then follow; a
            // word such as `tru` fails.
            const bool isTrueLiteral = *m_p == u't';
            if (!literal(isTrueLiteral ? std::u16string_view(u"true")
                                       : *m_p == u'f' ? std::u16string_view(u"false") : std::u16string_view(u"null")))
                return false;
            into = isTrueLiteral;
            return true;
        }
        Scalar value;
        if (!scalar(&value))
            return false;
        // A string or a number here reads as false, matching the JSON side, where the flag must be
        // the literal itself.
        into = value.kind == Scalar::isTrue;
        return true;
    }

    // A string, an integer or a literal; false on anything else (nested
    // values included). `into`: none to skip the value.
    bool scalar(Scalar* into)
    {
        if (m_p == m_end)
            return false;
        switch (*m_p) {
        case u'"':
            return string(into);
        case u't':
            if (!literal(u"true"))
                return false;
            if (into)
                into->kind = Scalar::isTrue;
            return true;
        case u'f':
            return literal(u"false");
        case u'n':
            return literal(u"null");
        // Whatever opens no string or literal lands here, nested objects and arrays included; they
        // are no integers and so fail.
        default:
            return integer(into);
        }
    }

    bool literal(std::u16string_view word)
    {
        // The remaining length is tested first, so the view never reaches past the end. Letters
        // directly after the word are caught by the caller, which expects a separator.
        if (m_end - m_p < qsizetype(word.size()) || std::u16string_view(m_p, word.size()) != word)
            return false;
        m_p += word.size();
        return true;
    }

    bool integer(Scalar* into)
    {
        const auto number = JsJson::readShortInteger(m_p, m_end);
        if (!number)
            return false;
        if (into) {
            const auto magnitude = std::int64_t(number->magnitude);
            into->kind = Scalar::isInteger;
            into->integer = number->negative ? -magnitude : magnitude;
        }
        return true;
    }

    static int hexDigit(char16_t c)
    {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    }

    // Surrogates are excluded although they are legal in JSON strings: whether they are properly
    // paired is left to the JSON reader.
    static bool isPlain(char16_t c) { return c >= 0x20 && c != u'"' && c != u'\\' && (c < 0xD800 || c > 0xDFFF); }

    // The first place from `p` on that is not isPlain; `end` when there is
    // none. Eight places a step where SSE2 is there.
    static const char16_t* plainRunEnd(const char16_t* p, const char16_t* end)
    {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi16(short(u'"'));
        const __m128i backslash = _mm_set1_epi16(short(u'\\'));
        const __m128i lastControl = _mm_set1_epi16(short(0x1F));
        // The top five bits are the same for the whole surrogate range: 0xDC00 masked gives
        // 0xD800, while 0xE000 keeps its own value and passes.
        const __m128i surrogateBits = _mm_set1_epi16(short(0xF800));
        const __m128i surrogate = _mm_set1_epi16(short(0xD800));
        for (; end - p >= 8; p += 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // A control character saturates to zero when 0x1F is taken off.
            const __m128i control = _mm_cmpeq_epi16(_mm_subs_epu16(units, lastControl), _mm_setzero_si128());
            const __m128i stops = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi16(units, quote), _mm_cmpeq_epi16(units, backslash)),
                _mm_or_si128(control, _mm_cmpeq_epi16(_mm_and_si128(units, surrogateBits), surrogate)));
            // Two mask bits stand for one unit, so halving the position of the first set bit gives
            // the index of the first stop.
            if (const unsigned mask = unsigned(_mm_movemask_epi8(stops)); mask != 0)
                return p + __builtin_ctz(mask) / 2;
        }
#endif
        // Reads the last units, fewer than eight after the vector steps, or the entire run without
        // SSE2. The vector tests above must stop at exactly what isPlain refuses.
        while (p != end && isPlain(*p))
            ++p;
        return p;
    }

    bool string(Scalar* into)
    {
        // The caller has seen the opening quote at the cursor, so it is stepped over without a
        // test.
        ++m_p;
        const char16_t* run = m_p;
        m_p = plainRunEnd(m_p, m_end);
        // A string without escapes is copied in one piece, or not at all when the value is being
        // skipped.
        if (m_p != m_end && *m_p == u'"') {
            if (into) {
                into->kind = Scalar::isString;
                into->string = QString(reinterpret_cast<const QChar*>(run), m_p - run);
            }
            ++m_p;
            return true;
        }
        // Escapes: decoded into a copy.
        QString out(reinterpret_cast<const QChar*>(run), m_p - run);
        for (;;) {
            // The text ended inside the string, so the payload is malformed or was cut off.
            if (m_p == m_end)
                return false;
            const char16_t c = *m_p;
            if (c == u'"') {
                ++m_p;
                break;
            }
            if (c != u'\\') {
                // With quote and backslash handled before, this refuses raw control characters and
                // surrogates.
                if (!isPlain(c))
                    return false;
                out.append(QChar(c));
                ++m_p;
                continue;
            }
            // A backslash needs a character after it; this test makes the read of the second unit
            // valid.
            if (m_end - m_p < 2)
                return false;
            const char16_t escaped = m_p[1];
            // Steps over the backslash and its letter together. For `u` the cursor now stands on
            // the first of the four digits.
            m_p += 2;
            switch (escaped) {
            case u'"':
            case u'\\':
            case u'/':
                out.append(QChar(escaped));
                break;
            case u'b':
                out.append(QChar(u'\b'));
                break;
            case u'f':
                out.append(QChar(u'\f'));
                break;
            case u'n':
                out.append(QChar(u'\n'));
                break;
            case u'r':
                out.append(QChar(u'\r'));
                break;
            case u't':
                out.append(QChar(u'\t'));
                break;
            case u'u': {
                if (m_end - m_p < 4)
                    return false;
                int unit = 0;
                for (int i = 0; i < 4; ++i) {
                    const int digit = hexDigit(m_p[i]);
                    if (digit < 0)
                        return false;
                    // Builds the unit digit by digit: the `0060` that fileDiffFenceFromActivity
                    // writes for a backtick gives 6 * 16 + 0 = 96, which is the backtick again.
                    unit = unit * 16 + digit;
                }
                // Surrogates, paired or not, go to the JSON reader.
                if (unit >= 0xD800 && unit <= 0xDFFF)
                    return false;
                m_p += 4;
                out.append(QChar(char16_t(unit)));
                break;
            }
            default:
                // An escape JSON does not know ends the hand reading.
                return false;
            }
        }
        if (into) {
            into->kind = Scalar::isString;
            into->string = std::move(out);
        }
        return true;
    }

    // Previews are short: this many lines are read without an allocation.
    static constexpr qsizetype previewLinesReserved = 8;

    // The reader holds pointers into the caller's text and no copy, so that text must stay alive
    // and unchanged while it is read.
    const char16_t* m_p;
    const char16_t* m_end;
    // Null when the preview texts go into a buffer made for this card; otherwise the run is shared
    // with the caller, who owns it.
    AiPackedStringRun* m_texts;
};

// `activity`: a fresh card, filled in place (a shared card is built in the
// allocation it is shared from).
void fillFromPayload(FilePayload read, const AiFileTextMap& existingFiles, const AiFileTextMap& fileBaselines,
                     bool isStreaming, const QString& path, AiFileDiffActivity& activity)
{
    using Helper = AiCursorFileDiffHelper;
    activity.path = path;
    activity.previewLines = std::move(read.previewLines);
    activity.oldContent = withoutPlaceholder(std::move(read.oldContent));
    activity.newContent = withoutPlaceholder(std::move(read.newContent));
    // The payload's own texts come first, and the maps are asked only for what it lacks. A
    // placeholder counts as lacking, which is why it is removed before this test, and again from
    // what the lookup returns.
    if (!activity.oldContent)
        activity.oldContent = withoutPlaceholder(Helper::lookupBaseline(path, fileBaselines, existingFiles));
    if (!activity.newContent)
        activity.newContent = withoutPlaceholder(Helper::lookupExisting(path, existingFiles));
    activity.additions = read.additions;
    activity.deletions = read.deletions;
    activity.remainingLineCount = read.remainingLineCount;
    activity.hunkCount = read.hunkCount;
    // Either source is enough: the caller may know that the fence is still open although the
    // payload does not say so.
    activity.isStreaming = isStreaming || read.isStreaming;
    activity.diffString = Helper::capDiffString(read.diffString);

    // The diff string is the first substitute for a missing preview, as it describes the change
    // itself and needs no file text. Comparing the texts comes after it.
    if (activity.previewLines.isEmpty() && activity.diffString) {
        activity.previewLines = Helper::previewFromDiffString(activity.diffString);
        if (!activity.previewLines.isEmpty() && activity.hunkCount == 0)
            activity.hunkCount = 1;
        // Only a count that was not given is worked out. The preview must be filled by now,
        // because its size is subtracted.
        if (activity.remainingLineCount == 0)
            activity.remainingLineCount =
                Helper::remainingChangedLinesInDiffString(activity.diffString, int(activity.previewLines.size()));
    }
    if (activity.previewLines.isEmpty() && activity.newContent) {
        const bool usableOld = isUsableOld(activity.oldContent);
        // Without an old text the comparison lists the whole file as added. That is accepted only
        // if no deletion is recorded and the additions are unknown or cover all lines: 5 additions
        // to a text of 200 lines leave the preview empty.
        if (usableOld
            || (activity.deletions == 0
                && (activity.additions == 0 || activity.additions >= Helper::lineCount(*activity.newContent)))) {
            const TextDiffResult r = TextDiffHelper::computePreview(
                *activity.newContent, usableOld ? *activity.oldContent : QString());
            activity.previewLines.append(r.lines());
            // Counts from the payload are kept, even if the comparison arrives at others.
            if (activity.additions == 0 && activity.deletions == 0) {
                activity.additions = r.additions();
                activity.deletions = r.deletions();
            }
            if (activity.remainingLineCount == 0)
                activity.remainingLineCount = r.remainingLineCount();
            if (activity.hunkCount == 0)
                activity.hunkCount = r.hunkCount();
        }
    }
    // The last source for the counts, placed after both ways of filling the preview so that it
    // sees the lines they produced.
    if (activity.additions == 0 && activity.deletions == 0 && !activity.previewLines.isEmpty()) {
        const auto [a, d] = Helper::countsFromPreviewLines(activity.previewLines);
        activity.additions = a;
        activity.deletions = d;
    }
    // The payload's claim of a new file holds only without deletions and without an old text. The
    // old text may come from the maps, so a baseline found there turns a claimed new file into an
    // edited one.
    activity.isNewFile = activity.deletions <= 0 && (!activity.oldContent || activity.oldContent->isEmpty())
        && (read.isNewFile || activity.additions >= 1 || activity.isStreaming);
}

std::optional<AiFileDiffActivity> activityFromPayload(FilePayload read, const AiFileTextMap& existingFiles,
                                                      const AiFileTextMap& fileBaselines, bool isStreaming,
                                                      const QString& path)
{
    AiFileDiffActivity activity;
    fillFromPayload(std::move(read), existingFiles, fileBaselines, isStreaming, path, activity);
    return activity;
}

// The payload text of a fence body; none when it cannot be a card.
std::optional<QStringView> payloadText(QStringView body, const QString& path)
{
    // The path is checked before the body is looked at: a folder or a name in round brackets gets
    // no card, however well-formed the JSON is.
    if (!AiCursorEditPathsHelper::isEditableFilePath(path))
        return std::nullopt;
    const QStringView trimmed = jsTrimmedView(body);
    // A cheap test that spares both readers a body that cannot be an object.
    if (!trimmed.startsWith(u'{'))
        return std::nullopt;
    return trimmed;
}

std::optional<FilePayload> payloadByJson(QStringView text)
{
    const Json payload = JsJson::parse(text);
    // A failed parse comes back as a discarded value, and JSON of another type has no members;
    // both mean that there is no card.
    if (payload.is_discarded() || !payload.is_object())
        return std::nullopt;
    return payloadFromJson(payload);
}

// A fence body's card payload: read by hand, and by the JSON reader when the
// hand reading gives up.
std::optional<FilePayload> fencePayload(QStringView body, const QString& path, AiPackedStringRun* texts)
{
    const auto text = payloadText(body, path);
    if (!text)
        return std::nullopt;
    std::optional<FilePayload> payload = PayloadTextReader(*text, texts).read();
    // The hand reader's refusal is no verdict on the text: surrogates or fractions are valid JSON
    // it does not handle. Only if this second reading fails too is there no payload.
    if (!payload)
        payload = payloadByJson(*text);
    return payload;
}

} // namespace

std::optional<AiFileDiffActivity> AiCursorFileDiffHelper::activityFromFenceBody(const QString& body,
                                                                               const AiFileTextMap& existingFiles,
                                                                               const AiFileTextMap& fileBaselines,
                                                                               bool isStreaming, const QString& path)
{
    return activityFromFenceBody(QStringView(body), existingFiles, fileBaselines, isStreaming, path);
}

std::optional<AiFileDiffActivity> AiCursorFileDiffHelper::activityFromFenceBody(QStringView body,
                                                                               const AiFileTextMap& existingFiles,
                                                                               const AiFileTextMap& fileBaselines,
                                                                               bool isStreaming, const QString& path,
                                                                               AiPackedStringRun* texts)
{
    std::optional<FilePayload> payload = fencePayload(body, path, texts);
    if (!payload)
        return std::nullopt;
    // The payload is moved, so its preview lines and texts pass into the card without a copy.
    return activityFromPayload(std::move(*payload), existingFiles, fileBaselines, isStreaming, path);
}

std::shared_ptr<AiFileDiffActivity> AiCursorFileDiffHelper::sharedFromFenceBody(QStringView body,
                                                                               const AiFileTextMap& existingFiles,
                                                                               const AiFileTextMap& fileBaselines,
                                                                               bool isStreaming, const QString& path,
                                                                               AiPackedStringRun* texts)
{
    std::optional<FilePayload> payload = fencePayload(body, path, texts);
    if (!payload)
        return nullptr;
    // Default-initialized: every member starts as its initializer says,
    // without a pass zeroing the card first.
    auto activity = std::make_shared_for_overwrite<AiFileDiffActivity>();
    // The card is filled where it will stay, so no finished card has to be copied into shared
    // storage.
    fillFromPayload(std::move(*payload), existingFiles, fileBaselines, isStreaming, path, *activity);
    return activity;
}

std::optional<AiFileDiffActivity> AiCursorFileDiffHelper::Testing::activityFromFenceBodyByJson(
    QStringView body, const AiFileTextMap& existingFiles, const AiFileTextMap& fileBaselines, bool isStreaming,
    const QString& path)
{
    const auto text = payloadText(body, path);
    if (!text)
        return std::nullopt;
    // Goes straight to the JSON reader, past PayloadTextReader, while the remaining steps are the
    // same. A test can thus compare both readings of one body.
    std::optional<FilePayload> payload = payloadByJson(*text);
    if (!payload)
        return std::nullopt;
    return activityFromPayload(std::move(*payload), existingFiles, fileBaselines, isStreaming, path);
}
