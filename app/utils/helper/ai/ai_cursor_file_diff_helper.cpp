#include "utils/helper/ai/ai_cursor_file_diff_helper.h"

#include "utils/helper/js/js_json.h"
#include "utils/helper/js/js_text.h"

#include <climits>
#include <cmath>

namespace {

using Json = nlohmann::ordered_json;

// The last segment must look like a file name: a "." after its first and
// before its last character, and not "(name)".
bool isEditableFilePath(const QString& path)
{
    QString text = jsTrim(path);
    text.replace(u'\\', u'/');
    while (text.startsWith(u'/'))
        text.remove(0, 1);
    while (text.endsWith(u'/'))
        text.chop(1);
    const QStringList segments = text.split(u'/', Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return false;
    const QString& name = segments.last();
    if (name.startsWith(u'(') && name.endsWith(u')'))
        return false;
    const qsizetype dot = name.indexOf(u'.', 1);
    return dot > 0 && dot < name.size() - 1;
}

std::optional<int> integerOf(const Json& value)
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
    return it == object.end() ? 0 : integerOf(*it).value_or(0);
}

std::optional<QString> textOf(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// By the exact path, else by the first key that ends with "/" + path or whose
// "/"-prefixed form ends the path.
std::optional<QString> lookUp(const AiFileTextMap& files, const QString& path)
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

} // namespace

std::optional<AiFileDiffActivity> AiCursorFileDiffHelper::activityFromFenceBody(const QString& body,
                                                                                 const AiFileTextMap& existingFiles,
                                                                                 const AiFileTextMap& fileBaselines,
                                                                                 bool isStreaming, const QString& path)
{
    if (!isEditableFilePath(path))
        return std::nullopt;
    const QString trimmed = jsTrim(body);
    if (!trimmed.startsWith(u'{'))
        return std::nullopt;
    const Json payload = JsJson::parse(trimmed);
    if (!payload.is_object())
        return std::nullopt;

    AiFileDiffActivity activity;
    activity.path = path;
    activity.additions = countOf(payload, "additions");
    activity.deletions = countOf(payload, "deletions");
    activity.remainingLineCount = countOf(payload, "remainingLineCount");
    activity.hunkCount = countOf(payload, "hunkCount");
    const auto streamingIt = payload.find("isStreaming");
    activity.isStreaming = isStreaming || (streamingIt != payload.end() && *streamingIt == true);
    const auto newFileIt = payload.find("isNewFile");
    activity.isNewFile = newFileIt != payload.end() && *newFileIt == true;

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
                diffLine.oldLineNumber = integerOf(*o);
            if (const auto n = line.find("n"); n != line.end())
                diffLine.newLineNumber = integerOf(*n);
            activity.previewLines.append(diffLine);
        }
    }
    if (auto diff = textOf(payload, "diffString"); diff && !diff->isEmpty())
        activity.diffString = diff->left(AiFileDiffActivity::kMaxDiffStringLength);

    activity.oldContent = textOf(payload, "oldContent");
    if (!activity.oldContent) {
        activity.oldContent = lookUp(fileBaselines, path);
        if (!activity.oldContent)
            activity.oldContent = lookUp(existingFiles, path);
    }
    activity.newContent = textOf(payload, "newContent");
    if (!activity.newContent)
        activity.newContent = lookUp(existingFiles, path);

    if (activity.additions == 0 && activity.deletions == 0) {
        for (const AiDiffLine& line : activity.previewLines) {
            if (line.type == AiDiffLineType::add)
                ++activity.additions;
            else if (line.type == AiDiffLineType::remove)
                ++activity.deletions;
        }
    }
    return activity;
}
