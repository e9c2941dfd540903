// Completing file-change cards from the project folder: path recovery, the
// collapsed preview and the pairs a review opens with.

#include "services/ai/tools/ai_cursor_file_diff_helper.h"

#include "services/project/diff_baseline_helper.h"
#include "kernels/diff/text_diff_helper.h"
#include "kernels/js/js_text.h"
#include "services/project/project_workspace_helper.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

bool usable(const std::optional<QString>& text)
{
    return AiCursorFileDiffHelper::isUsableBaseline(text);
}

int changedLines(const QString& newText, const QString& oldText)
{
    return AiCursorFileDiffHelper::changedLineCount(newText, oldText);
}

bool skippedEntry(const QString& name)
{
    static const QSet<QString> skipped{QStringLiteral("node_modules"), QStringLiteral("build"),
                                       QStringLiteral(".next"), QStringLiteral("dist")};
    return name.startsWith(u'.') || skipped.contains(name);
}

// Every file path below `root` relative to it, skipping hidden entries and the
// build folders; links are not followed.
void collectMatches(const QString& root, const QString& folder, const QString& wanted, QSet<QString>& matches)
{
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        if (skippedEntry(entry.fileName()) || entry.isSymLink())
            continue;
        if (entry.isDir()) {
            collectMatches(root, entry.absoluteFilePath(), wanted, matches);
            continue;
        }
        const QString relative = QDir(root).relativeFilePath(entry.absoluteFilePath());
        if (relative == wanted || relative.endsWith(u'/' + wanted))
            matches.insert(relative);
        if (matches.size() > 1)
            return;
    }
}

} // namespace

bool AiCursorFileDiffHelper::hasUsefulPreview(const AiFileDiffActivity& activity)
{
    return !activity.previewLines.isEmpty() && (activity.additions > 0 || activity.deletions > 0 || activity.isNewFile);
}

bool AiCursorFileDiffHelper::isUsableBaseline(const std::optional<QString>& text)
{
    return text && DiffBaselineHelper::isUsableBaselineText(*text);
}

int AiCursorFileDiffHelper::changedLineCount(const QString& newText, const QString& oldText)
{
    const TextDiffResult diff = TextDiffHelper::instance().computeFull(newText, oldText);
    return diff.additions() + diff.deletions();
}

bool AiCursorFileDiffHelper::looksLikeWholeFileBaselinePaint(const QString& newText,
                                                             const std::optional<QString>& baseline, int changedLines)
{
    if (newText.trimmed().isEmpty() || changedLines <= 0)
        return false;
    const int lines = lineCount(newText);
    if (lines == 0)
        return false;
    if (!isUsableBaseline(baseline))
        return changedLines >= lines - 2 || (changedLines > 16 && changedLines >= lines * 3 / 4);
    return changedLines >= lines - 2 && changedLines > 12;
}

std::optional<QString> AiCursorFileDiffHelper::preferSurgicalBaseline(const QList<std::optional<QString>>& candidates,
                                                                      const QString& newText,
                                                                      std::optional<int> maxScale)
{
    if (newText.trimmed().isEmpty())
        return std::nullopt;
    std::optional<QString> best;
    int bound = 1 << 30;
    for (const std::optional<QString>& candidate : candidates) {
        if (!isUsableBaseline(candidate) || *candidate == newText)
            continue;
        const int changed = changedLines(newText, *candidate);
        if (changed <= 0 || (maxScale && changed > *maxScale) || changed >= bound)
            continue;
        bound = changed;
        best = candidate;
    }
    return best;
}

void AiCursorFileDiffHelper::overlayTexts(AiFileTextMap& into, const AiFileTextMap& from)
{
    for (auto it = from.cbegin(); it != from.cend(); ++it)
        into.insert(it.key(), it.value());
}

QList<AiDiffLine> AiCursorFileDiffHelper::collapsedPreviewLines(const QList<AiDiffLine>& lines)
{
    return lines.size() > collapsedPreviewLineLimit ? lines.first(collapsedPreviewLineLimit) : lines;
}

int AiCursorFileDiffHelper::collapsedHiddenLineCount(const QList<AiDiffLine>& lines, int remainingLineCount)
{
    const int beyond = std::max(0, int(lines.size()) - collapsedPreviewLineLimit);
    return beyond + std::max(0, remainingLineCount);
}

std::optional<QString> AiCursorFileDiffHelper::recoverRelativePathFromDisk(const QString& path,
                                                                          const QString& projectFolder)
{
    QString wanted = jsTrim(path);
    wanted.replace(u'\\', u'/');
    while (wanted.startsWith(u'/'))
        wanted.remove(0, 1);
    const QString root = jsTrim(projectFolder);
    if (wanted.isEmpty() || root.isEmpty() || !QFileInfo(root).isDir())
        return std::nullopt;
    QSet<QString> matches;
    collectMatches(QFileInfo(root).absoluteFilePath(), root, wanted, matches);
    if (matches.size() != 1)
        return std::nullopt;
    return *matches.cbegin();
}

AiFileDiffActivity AiCursorFileDiffHelper::enrichFromWorkspace(const AiFileDiffActivity& activity, bool force,
                                                               const AiFileTextMap& baselines,
                                                               const std::optional<QString>& projectFolder,
                                                               const std::optional<QString>& syncedCleanContent)
{
    const bool honest = (activity.additions > 0 || activity.deletions > 0) && !activity.previewLines.isEmpty()
                        && !looksLikeMissingBaselineDump(activity);
    const QString folder = projectFolder ? jsTrim(*projectFolder) : QString();
    if (honest || folder.isEmpty())
        return ensureDiffCounts(activity);

    QString relative = resolveWorkspaceRelativePath(activity.path, folder);
    std::optional<QString> disk = relative.isEmpty() ? std::nullopt : ProjectWorkspaceHelper::readFileSync(folder, relative);
    if (!disk && force) {
        if (const std::optional<QString> found = recoverRelativePathFromDisk(activity.path, folder)) {
            relative = *found;
            disk = ProjectWorkspaceHelper::readFileSync(folder, relative);
        }
    }
    if (!disk)
        return ensureDiffCounts(activity);

    std::optional<QString> baseline;
    for (const std::optional<QString>& candidate :
         {activity.oldContent, lookupExisting(relative, baselines), lookupExisting(activity.path, baselines),
          syncedCleanContent}) {
        if (usable(candidate)) {
            baseline = candidate;
            break;
        }
    }
    // Without a baseline only a new file has an honest "before": the empty text.
    if (!baseline && !activity.isNewFile)
        return ensureDiffCounts(activity);

    const QString before = baseline.value_or(QString());
    const TextDiffResult diff = TextDiffHelper::instance().computePreview(*disk, before);
    AiFileDiffActivity out = activity;
    out.path = relative;
    out.newContent = *disk;
    out.oldContent = before;
    if (diff.additions() == 0 && diff.deletions() == 0)
        return ensureDiffCounts(out);
    out.additions = diff.additions();
    out.deletions = diff.deletions();
    out.previewLines = diff.lines();
    out.remainingLineCount = diff.remainingLineCount();
    out.hunkCount = diff.hunkCount();
    out.isNewFile = before.isEmpty() && diff.deletions() == 0;
    return out;
}

std::pair<QString, QString> AiCursorFileDiffHelper::repairInflatedReviewPair(
    const AiFileDiffActivity& activity, const AiFileTextMap& baselines, const std::optional<QString>& projectFolder,
    const QString& newText, const QString& oldText, const QString& path,
    const std::optional<QString>& syncedCleanContent)
{
    const int expected = activity.additions + activity.deletions;
    if (newText.isEmpty() || expected <= 0 || changedLines(newText, oldText) <= expected + 8)
        return {newText, oldText};
    QList<std::optional<QString>> candidates{lookupExisting(path, baselines), lookupExisting(activity.path, baselines),
                                             syncedCleanContent, activity.oldContent};
    const QString folder = projectFolder ? jsTrim(*projectFolder) : QString();
    if (!folder.isEmpty()) {
        const QString relative = resolveWorkspaceRelativePath(path, folder);
        if (!relative.isEmpty() && relative != path)
            candidates.prepend(lookupExisting(relative, baselines));
    }
    for (const std::optional<QString>& candidate : candidates) {
        if (!usable(candidate) || *candidate == oldText || *candidate == newText)
            continue;
        const int changed = changedLines(newText, *candidate);
        if (changed >= expected - 2 && changed <= expected + 8)
            return {newText, *candidate};
    }
    return {newText, oldText};
}
