#include "services/ai/tools/ai_edit_baseline_paths.h"

#include "kernels/js/js_regex.h"
#include "services/ai/conversations/ai_chat_history_slim_helper.h"
#include "services/project/ai_protected_paths_helper.h"
#include "services/project/diff_baseline_helper.h"

#include <QHashFunctions>

namespace {

const JsRegex& streamEditPath()
{
    static const JsRegex re(u"```orvane-(?:write|str-replace|file)\\s+path=\"([^\"]+)\"", JsRegex::Multiline);
    return re;
}

const JsRegex& streamFencedFilePath()
{
    static const JsRegex re(
        u"```(?:\\w+)?\\s+((?:lib|assets|functions|src|public)/[^\\s\\n]+|index\\.html|[^\\s\\n]+\\.(?:html?|css|js|mjs))",
        JsRegex::Multiline);
    return re;
}

const JsRegex& explorePathInMessage()
{
    static const JsRegex re(u"(?:^|\\n)\\s*(?:explore|read|checked):\\s*(\\S+)",
                            JsRegex::Multiline | JsRegex::CaseInsensitive);
    return re;
}

void appendCaptures(const JsRegex& re, const QString& text, QStringList& out, QSet<QString>& seen)
{
    for (const JsRegexMatch& match : re.allMatches(text)) {
        const QString path = match.captured(1).trimmed();
        if (path.isEmpty() || seen.contains(path))
            continue;
        seen.insert(path);
        out << path;
    }
}

bool namesFile(const QString& normalizedKey, const QString& name)
{
    return normalizedKey == name || normalizedKey.endsWith(QLatin1Char('/') + name);
}

} // namespace

QString AiEditBaselinePaths::normalize(const QString& path)
{
    return DiffBaselineHelper::normalizedKey(path);
}

QString AiEditBaselinePaths::fileName(const QString& path)
{
    const QString normalized = normalize(path);
    return normalized.mid(normalized.lastIndexOf(QLatin1Char('/')) + 1);
}

std::optional<QString> AiEditBaselinePaths::lookup(const FileBaselines& map, const QString& path)
{
    return DiffBaselineHelper::lookupByPath(map, path, false);
}

std::optional<QString> AiEditBaselinePaths::catalogPath(const QString& path, const QStringList& catalog)
{
    const QString normalized = normalize(path);
    const QString name = fileName(normalized);
    if (name.isEmpty())
        return std::nullopt;
    std::optional<QString> match;
    for (const QString& candidate : catalog) {
        const QString key = normalize(candidate);
        if (key != normalized && !namesFile(key, name))
            continue;
        if (match && *match != key)
            return std::nullopt;
        match = key;
    }
    return match;
}

void AiEditBaselinePaths::alias(FileBaselines& map, const QString& path, const QString& text,
                                const std::optional<QString>& catalogPath)
{
    map.insert(path, text);
    map.insert(normalize(path), text);
    if (catalogPath && !catalogPath->isEmpty())
        map.insert(*catalogPath, text);
}

bool AiEditBaselinePaths::isPlaceholder(const QString& text)
{
    return AiChatHistorySlimHelper::isOmittedPlaceholder(text);
}

QStringList AiEditBaselinePaths::pathsInStreamResponse(const QString& text)
{
    QStringList out;
    QSet<QString> seen;
    appendCaptures(streamEditPath(), text, out, seen);
    appendCaptures(streamFencedFilePath(), text, out, seen);
    return out;
}

QStringList AiEditBaselinePaths::pathsReferencedInMessage(const QString& text)
{
    QStringList out = pathsInStreamResponse(text);
    QSet<QString> seen(out.cbegin(), out.cend());
    appendCaptures(explorePathInMessage(), text, out, seen);
    return out;
}

FileBaselines AiEditBaselinePaths::userBaselinesBefore(const QList<MessageModel>& messages,
                                                       const QString& assistantMessageId)
{
    qsizetype index = -1;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (messages.at(i).uid == assistantMessageId) {
            index = i;
            break;
        }
    }
    for (qsizetype i = index - 1; i >= 0; --i)
        if (messages.at(i).role == MessageRole::user)
            return messages.at(i).fileBaselines;
    return {};
}

FileBaselines AiEditBaselinePaths::mergeUserBaselines(const FileBaselines& user, const FileBaselines& own)
{
    if (user.isEmpty())
        return own;
    if (own.isEmpty())
        return user;
    FileBaselines merged = user;
    for (auto it = own.cbegin(); it != own.cend(); ++it) {
        if (it.value().isEmpty() && lookup(merged, it.key()))
            continue;
        merged.insert(it.key(), it.value());
    }
    return merged;
}

FileBaselines AiEditBaselinePaths::storedChatBaselines(const QList<FileBaselines>& oldestFirst)
{
    FileBaselines merged;
    for (const FileBaselines& baselines : oldestFirst) {
        for (auto it = baselines.cbegin(); it != baselines.cend(); ++it) {
            const bool real = !it.value().isEmpty() && it.value() != existenceMarker();
            if (real || !merged.contains(it.key()))
                merged.insert(it.key(), it.value());
        }
    }
    return merged;
}

FileBaselines AiEditBaselinePaths::withoutProtected(const FileBaselines& map)
{
    return AiProtectedPathsHelper::filterFileMap(map);
}

qint64 AiEditBaselinePaths::appliedSignature(const QSet<QString>& paths)
{
    QStringList sorted(paths.cbegin(), paths.cend());
    sorted.sort();
    size_t seed = qHash(sorted.size());
    for (const QString& path : sorted)
        seed = qHashMulti(seed, path);
    return qint64(seed);
}
