#include "utils/helper/ai/ai_cursor_file_diff_helper.h"

#include "utils/helper/ai/ai_chat_history_slim_helper.h"
#include "utils/helper/ai/ai_cursor_edit_paths_helper.h"
#include "utils/helper/diff/diff_baseline_helper.h"
#include "utils/helper/diff/text_diff_helper.h"
#include "utils/helper/js/js_json.h"
#include "utils/helper/js/js_regex.h"
#include "utils/helper/js/js_text.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <cmath>

namespace {

using Json = nlohmann::ordered_json;

constexpr QStringView fileDiffMarker = u"<!-- orvane-cursor-file-diff -->";
constexpr QStringView codeFence = u"```";

bool isPlaceholder(const std::optional<QString>& text)
{
    return text && AiChatHistorySlimHelper::isOmittedPlaceholder(*text);
}

// Absent for a placeholder: a text that was not passed along is no content.
std::optional<QString> withoutPlaceholder(std::optional<QString> text)
{
    return isPlaceholder(text) ? std::nullopt : text;
}

bool isUsableOld(const std::optional<QString>& old)
{
    return old && !old->isEmpty() && !AiChatHistorySlimHelper::isOmittedPlaceholder(*old);
}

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
        if (std::isfinite(number) && std::abs(number) < 2147483647.0)
            return static_cast<int>(number);
        return std::nullopt;
    }
    if (value.is_string()) {
        bool ok = false;
        const int parsed = jsTrim(QString::fromStdString(value.get<std::string>())).toInt(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

int countOf(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? 0 : readInt(*it).value_or(0);
}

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
    static const JsRegex re(u"```orvane-file\\s+path=\"((?:[^\"\\\\]|\\\\.)*)\"");
    return re;
}

} // namespace

std::optional<QString> AiCursorFileDiffHelper::capDiffString(const std::optional<QString>& diff)
{
    if (!diff || jsIsBlank(*diff) || AiChatHistorySlimHelper::isOmittedPlaceholder(*diff))
        return std::nullopt;
    return diff->left(AiFileDiffActivity::maxDiffStringLength);
}

int AiCursorFileDiffHelper::lineCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    const QStringList pieces = text.split(u'\n');
    return int(pieces.size()) - (pieces.last().isEmpty() ? 1 : 0);
}

bool AiCursorFileDiffHelper::isNewFileCard(int additions, int deletions, bool isStreaming,
                                           const std::optional<QString>& oldContent)
{
    if (deletions > 0 || (oldContent && !oldContent->isEmpty()))
        return false;
    if (additions < 1)
        return isStreaming;
    return true;
}

std::optional<QString> AiCursorFileDiffHelper::lookupExisting(const QString& path, const AiFileTextMap& files)
{
    const auto exact = files.constFind(path);
    if (exact != files.cend())
        return exact.value();
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (it.key().endsWith(u'/' + path) || path.endsWith(u'/' + it.key()))
            return it.value();
    }
    return std::nullopt;
}

std::optional<QString> AiCursorFileDiffHelper::lookupBaseline(const QString& path, const AiFileTextMap& baselines,
                                                              const AiFileTextMap& files)
{
    if (auto baseline = lookupExisting(path, baselines))
        return baseline;
    return lookupExisting(path, files);
}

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
    static const JsRegex hunkHeader(u"^@@\\s+-(\\d+)(?:,\\d+)?\\s+\\+(\\d+)(?:,\\d+)?\\s+@@");
    int oldLine = 1;
    int newLine = 1;
    for (const QString& line : diff->split(u'\n')) {
        if (lines.size() >= maxPreviewLines)
            break;
        if (line.startsWith(u"@@")) {
            const JsRegexMatch m = hunkHeader.match(line);
            if (m.hasMatch()) {
                bool ok = false;
                const int oldStart = m.capturedView(1).toInt(&ok);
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
        if (line.isEmpty()) {
            ++oldLine;
            ++newLine;
            continue;
        }
        if (line.startsWith(u'+')) {
            lines.append(AiDiffLine{AiDiffLineType::add, line.sliced(1), std::nullopt, newLine++});
        } else if (line.startsWith(u'-')) {
            lines.append(AiDiffLine{AiDiffLineType::remove, line.sliced(1), oldLine++, std::nullopt});
        } else {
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
        if ((line.startsWith(u'+') && !line.startsWith(u"+++")) || (line.startsWith(u'-') && !line.startsWith(u"---")))
            ++changed;
    }
    return std::max(0, changed - shownLines);
}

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
        if (preview.size() >= std::size_t(maxPreviewLines))
            break;
        if (AiChatHistorySlimHelper::isOmittedPlaceholder(line.text))
            continue;
        Json entry = Json::object();
        entry["t"] = line.type == AiDiffLineType::add ? "add" : line.type == AiDiffLineType::remove ? "remove" : "context";
        entry["text"] = utf8(line.text);
        if (line.oldLineNumber)
            entry["o"] = *line.oldLineNumber;
        if (line.newLineNumber)
            entry["n"] = *line.newLineNumber;
        preview.push_back(std::move(entry));
    }
    payload["previewLines"] = std::move(preview);
    if (const auto diff = capDiffString(activity.diffString); diff && !diff->isEmpty())
        payload["diffString"] = utf8(*diff);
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
    const QString path = jsTrim(activity.path);
    if (path.isEmpty())
        return std::nullopt;
    QString escaped = path;
    escaped.replace(u'"', QStringLiteral("\\\""));
    return QStringLiteral("\n```orvane-file path=\"") + escaped + QStringLiteral("\"\n") + fileDiffMarker.toString()
        + u'\n' + encodePayload(activity) + QStringLiteral("\n```\n");
}

bool AiCursorFileDiffHelper::pathsReferToSameFile(const QString& a, const QString& b)
{
    return cleanPathsReferToSameFile(cleanFilePath(a), cleanFilePath(b));
}

QString AiCursorFileDiffHelper::cleanFilePath(const QString& path)
{
    QString text = jsTrim(path);
    text.replace(u'\\', u'/');
    if (!text.contains(QLatin1StringView("//")))
        return text;
    static const JsRegex slashes(u"/+");
    return slashes.replaceAll(text, u"/");
}

bool AiCursorFileDiffHelper::cleanPathsReferToSameFile(QStringView left, QStringView right)
{
    if (left.isEmpty() || right.isEmpty())
        return false;
    const auto endsWithDirOf = [](QStringView longer, QStringView shorter) {
        return longer.size() > shorter.size() && longer.endsWith(shorter)
               && longer[longer.size() - shorter.size() - 1] == u'/';
    };
    return left == right || endsWithDirOf(left, right) || endsWithDirOf(right, left);
}

QString AiCursorFileDiffHelper::upsertSynthesizedFence(const QString& text, const QString& block, const QString& path)
{
    const QString target = jsTrim(path);
    if (target.isEmpty())
        return text + block;
    const QString replacement = block.startsWith(u'\n') ? block.sliced(1) : block;
    qsizetype from = 0;
    while (true) {
        const JsRegexMatch m = openingLinePattern().match(text, from);
        if (!m.hasMatch())
            break;
        from = m.end();
        QString found = m.captured(1);
        found.replace(QStringLiteral("\\\""), QStringLiteral("\""));
        if (!pathsReferToSameFile(found, target))
            continue;
        // The marker must belong to this block: it has to come before the
        // block's own closing fence, or a legacy block without a marker would
        // be replaced together with everything up to a later marked block.
        const qsizetype marker = text.indexOf(fileDiffMarker, m.start());
        const qsizetype ownClose = text.indexOf(codeFence, m.end());
        if (marker < 0 || (ownClose >= 0 && ownClose < marker))
            continue;
        const qsizetype close = text.indexOf(codeFence, marker + fileDiffMarker.size());
        if (close < 0)
            return text.first(m.start()) + replacement;
        qsizetype end = close + codeFence.size();
        if (end < text.size() && text.at(end) == u'\n')
            ++end;
        return text.first(m.start()) + replacement + text.sliced(end);
    }
    return text + block;
}

bool AiCursorFileDiffHelper::looksLikeMissingBaselineDump(const AiFileDiffActivity& activity)
{
    if (activity.additions <= 0 && activity.deletions <= 0)
        return false;
    const bool missing = !activity.oldContent || !DiffBaselineHelper::isUsableBaselineText(*activity.oldContent);
    if (activity.previewLines.isEmpty())
        return activity.additions > 0 && missing;
    for (const AiDiffLine& line : activity.previewLines)
        if (line.type != AiDiffLineType::add)
            return false;
    if (activity.deletions > 0)
        return missing;
    return missing || activity.isNewFile || activity.previewLines.size() >= activity.additions;
}

AiFileDiffActivity AiCursorFileDiffHelper::ensureDiffCounts(const AiFileDiffActivity& activity)
{
    const bool noCounts = activity.additions == 0 && activity.deletions == 0;
    const bool dump = looksLikeMissingBaselineDump(activity);
    if (activity.previewLines.isEmpty() || dump) {
        const QList<AiDiffLine> fromDiff = previewFromDiffString(activity.diffString);
        if (activity.diffString && !fromDiff.isEmpty()) {
            const auto [a, d] = countsFromPreviewLines(fromDiff);
            AiFileDiffActivity out = activity;
            out.additions = noCounts && a > 0 ? a : activity.additions;
            out.deletions = noCounts && d >= 1 ? d : activity.deletions;
            out.isNewFile = activity.deletions > 0 || d > 0 ? false : activity.isNewFile;
            out.remainingLineCount = activity.remainingLineCount >= 1
                ? activity.remainingLineCount
                : remainingChangedLinesInDiffString(activity.diffString, int(fromDiff.size()));
            out.hunkCount = activity.hunkCount >= 1 ? activity.hunkCount : 1;
            out.previewLines = fromDiff;
            return out;
        }
    }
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
    if (!noCounts && !activity.previewLines.isEmpty())
        return activity;
    if (!activity.newContent || activity.newContent->isEmpty()
        || AiChatHistorySlimHelper::isOmittedPlaceholder(*activity.newContent))
        return activity;
    const bool usableOld = isUsableOld(activity.oldContent);
    if (!usableOld
        && (activity.deletions > 0
            || (activity.additions > 0
                && (!activity.isNewFile || activity.additions < lineCount(*activity.newContent)))))
        return activity;
    const TextDiffResult r = TextDiffHelper::instance().computePreview(*activity.newContent,
                                                                       usableOld ? *activity.oldContent : QString());
    if (r.additions() == 0 && r.deletions() == 0 && r.lines().isEmpty())
        return activity;
    AiFileDiffActivity out = activity;
    if (noCounts) {
        out.additions = r.additions();
        out.deletions = r.deletions();
    }
    if (activity.previewLines.isEmpty() && !r.lines().isEmpty())
        out.previewLines = r.lines();
    out.isNewFile = isNewFileCard(out.additions, out.deletions, activity.isStreaming, activity.oldContent);
    out.remainingLineCount = activity.remainingLineCount >= 1 ? activity.remainingLineCount : r.remainingLineCount();
    out.hunkCount = activity.hunkCount >= 1 ? activity.hunkCount : r.hunkCount();
    return out;
}

std::optional<AiFileDiffActivity> AiCursorFileDiffHelper::activityFromFenceBody(const QString& body,
                                                                               const AiFileTextMap& existingFiles,
                                                                               const AiFileTextMap& fileBaselines,
                                                                               bool isStreaming, const QString& path)
{
    if (!AiCursorEditPathsHelper::isEditableFilePath(path))
        return std::nullopt;
    const QString trimmed = jsTrim(body);
    if (!trimmed.startsWith(u'{'))
        return std::nullopt;
    const Json payload = JsJson::parse(trimmed);
    if (payload.is_discarded() || !payload.is_object())
        return std::nullopt;

    AiFileDiffActivity activity;
    activity.path = path;
    const auto linesIt = payload.find("previewLines");
    if (linesIt != payload.end() && linesIt->is_array()) {
        for (const Json& line : *linesIt) {
            if (!line.is_object())
                continue;
            AiDiffLine diffLine;
            const QString type = textOf(line, "t").value_or(QString());
            diffLine.type = type == u"add"      ? AiDiffLineType::add
                            : type == u"remove" ? AiDiffLineType::remove
                                                : AiDiffLineType::context;
            diffLine.text = textOf(line, "text").value_or(QString());
            if (const auto o = line.find("o"); o != line.end())
                diffLine.oldLineNumber = readInt(*o);
            if (const auto n = line.find("n"); n != line.end())
                diffLine.newLineNumber = readInt(*n);
            if (!AiChatHistorySlimHelper::isOmittedPlaceholder(diffLine.text))
                activity.previewLines.append(diffLine);
        }
    }
    activity.oldContent = withoutPlaceholder(textOf(payload, "oldContent"));
    activity.newContent = withoutPlaceholder(textOf(payload, "newContent"));
    if (!activity.oldContent)
        activity.oldContent = withoutPlaceholder(lookupBaseline(path, fileBaselines, existingFiles));
    if (!activity.newContent)
        activity.newContent = withoutPlaceholder(lookupExisting(path, existingFiles));
    activity.additions = countOf(payload, "additions");
    activity.deletions = countOf(payload, "deletions");
    activity.remainingLineCount = countOf(payload, "remainingLineCount");
    activity.hunkCount = countOf(payload, "hunkCount");
    const auto streamingIt = payload.find("isStreaming");
    activity.isStreaming = isStreaming || (streamingIt != payload.end() && *streamingIt == true);
    activity.diffString = capDiffString(textOf(payload, "diffString"));

    if (activity.previewLines.isEmpty() && activity.diffString) {
        activity.previewLines = previewFromDiffString(activity.diffString);
        if (!activity.previewLines.isEmpty() && activity.hunkCount == 0)
            activity.hunkCount = 1;
        if (activity.remainingLineCount == 0)
            activity.remainingLineCount =
                remainingChangedLinesInDiffString(activity.diffString, int(activity.previewLines.size()));
    }
    if (activity.previewLines.isEmpty() && activity.newContent) {
        const bool usableOld = isUsableOld(activity.oldContent);
        if (usableOld
            || (activity.deletions == 0
                && (activity.additions == 0 || activity.additions >= lineCount(*activity.newContent)))) {
            const TextDiffResult r = TextDiffHelper::instance().computePreview(
                *activity.newContent, usableOld ? *activity.oldContent : QString());
            activity.previewLines.append(r.lines());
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
    if (activity.additions == 0 && activity.deletions == 0 && !activity.previewLines.isEmpty()) {
        const auto [a, d] = countsFromPreviewLines(activity.previewLines);
        activity.additions = a;
        activity.deletions = d;
    }
    const auto newFileIt = payload.find("isNewFile");
    const bool flaggedNew = newFileIt != payload.end() && *newFileIt == true;
    activity.isNewFile = activity.deletions <= 0 && (!activity.oldContent || activity.oldContent->isEmpty())
        && (flaggedNew || activity.additions >= 1 || activity.isStreaming);
    return activity;
}
