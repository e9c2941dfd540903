// Completing file-change cards from the project folder: path recovery, the
// enrichment against the most surgical known baseline, the collapsed preview
// and the text pair a review opens with.

#include "services/ai/tools/ai_cursor_file_diff_helper.h"

#include "kernels/diff/text_diff_helper.h"
#include "kernels/diff/unified_diff_apply_helper.h"
#include "kernels/js/js_text.h"
#include "services/ai/conversations/ai_chat_history_slim_helper.h"
#include "services/project/diff_baseline_helper.h"
#include "services/project/project_workspace_helper.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

bool usable(const QString& text)
{
    return DiffBaselineHelper::isUsableBaselineText(text);
}

int changedLines(const QString& newText, const QString& oldText)
{
    return AiCursorFileDiffHelper::changedLineCount(newText, oldText);
}

// Applies to files as well as folders, and the compare is case-sensitive: a file named "build" is
// skipped, a folder named "Build" is walked.
bool skippedEntry(const QString& name)
{
    static const QSet<QString> skipped{QStringLiteral("node_modules"), QStringLiteral("build"),
                                       QStringLiteral(".next"), QStringLiteral("dist")};
    return name.startsWith(u'.') || skipped.contains(name);
}

bool isWorkspacePlaceholder(const QString& text)
{
    return AiChatHistorySlimHelper::isOmittedPlaceholder(text);
}

// An empty text is not missing: an empty file on disk counts as read, and the search for another
// path does not start.
bool missingOrPlaceholder(const std::optional<QString>& text)
{
    return !text || isWorkspacePlaceholder(*text);
}

// Not empty and not a placeholder.
bool present(const std::optional<QString>& text)
{
    return text && !text->isEmpty() && !isWorkspacePlaceholder(*text);
}

// Lets an empty text join a candidate list as "no candidate".
std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

// Whether a diff's size fits the counts on the card, with more room above than below: a total of
// 10 accepts 8 to 18 changed lines.
bool inWindow(int changed, int total)
{
    return changed >= total - 2 && changed <= total + 8;
}

} // namespace

// A card with lines but neither counts nor the new-file mark does not qualify.
bool AiCursorFileDiffHelper::hasUsefulPreview(const AiFileDiffActivity& activity)
{
    return !activity.previewLines.isEmpty() && (activity.additions > 0 || activity.deletions > 0 || activity.isNewFile);
}

bool AiCursorFileDiffHelper::isUsableBaseline(const std::optional<QString>& text)
{
    return text && DiffBaselineHelper::isUsableBaselineText(*text);
}

// Uses the full diff, not the preview, because callers compare the number with whole-file line
// counts and with the card's totals. The new text comes first in the argument order.
int AiCursorFileDiffHelper::changedLineCount(const QString& newText, const QString& oldText)
{
    const TextDiffResult diff = TextDiffHelper::computeFull(newText, oldText);
    return diff.additions() + diff.deletions();
}

// Tells whether a diff is so large that the baseline explains nothing. Without a usable baseline a
// 40-line file counts as painted from 38 changed lines, and already from 30 by the three-quarters
// rule, which needs more than 16. With a usable baseline only the first bound applies, and more
// than 12 lines must have changed, so a small file that was truly rewritten keeps its baseline.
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

// Picks the usable candidate with the fewest changed lines against the new text. On a tie the
// earlier one stays, so the order of the list is a priority. maxScale is an inclusive upper bound;
// no answer means the caller should keep what it has.
std::optional<QString> AiCursorFileDiffHelper::preferSurgicalBaseline(const QList<std::optional<QString>>& candidates,
                                                                      const QString& newText,
                                                                      std::optional<int> maxScale)
{
    if (newText.trimmed().isEmpty())
        return std::nullopt;
    std::optional<QString> best;
    int bound = 1 << 30;
    for (const std::optional<QString>& candidate : candidates) {
        // A candidate equal to the new text would show no change at all, so it must not win as the
        // smallest diff.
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

// On a key held by both maps the entry of `from` replaces the one in `into`; other entries of
// `into` stay.
void AiCursorFileDiffHelper::overlayTexts(AiFileTextMap& into, const AiFileTextMap& from)
{
    for (auto it = from.cbegin(); it != from.cend(); ++it)
        into.insert(it.key(), it.value());
}

QList<AiDiffLine> AiCursorFileDiffHelper::collapsedPreviewLines(const QList<AiDiffLine>& lines)
{
    return lines.size() > collapsedPreviewLineLimit ? lines.first(collapsedPreviewLineLimit) : lines;
}

// Adds the lines cut by the collapsed view to those the preview had already left out. A negative
// remaining count is taken as zero, so it cannot reduce the number.
int AiCursorFileDiffHelper::collapsedHiddenLineCount(const QList<AiDiffLine>& lines, int remainingLineCount)
{
    const int beyond = std::max(0, int(lines.size()) - collapsedPreviewLineLimit);
    return beyond + std::max(0, remainingLineCount);
}

// Searches the project folder for a file whose relative path equals the wanted one or ends with
// it. An answer is given only when one file matches: two matches, or a tree too large to finish,
// give none, since a guess could attach the card to the wrong file.
std::optional<QString> AiCursorFileDiffHelper::recoverRelativePathFromDisk(const QString& path,
                                                                          const QString& projectFolder)
{
    QString wanted = jsTrim(path);
    wanted.replace(u'\\', u'/');
    // The relative paths built below have no leading slash, so "/src/a.cpp" must become
    // "src/a.cpp" to match.
    if (wanted.startsWith(u'/'))
        wanted.remove(0, 1);
    const QString root = jsTrim(projectFolder);
    if (wanted.isEmpty() || root.isEmpty() || !QFileInfo(root).isDir())
        return std::nullopt;
    // Depth first in listing order, links never followed, at most
    // diskSearchEntryLimit entries looked at: a larger tree answers none.
    struct Folder {
        QString absolute;
        QString relative;
    };
    QList<Folder> stack{{QFileInfo(root).absoluteFilePath(), QString()}};
    std::optional<QString> match;
    int seen = 0;
    while (!stack.isEmpty()) {
        const Folder folder = stack.takeLast();
        // Sorting by name makes the walk repeatable. Hidden and system entries are listed too, so
        // they use up the entry limit even where the name check then skips them.
        const QFileInfoList entries = QDir(folder.absolute)
                                          .entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden
                                                             | QDir::System,
                                                         QDir::Name);
        QList<Folder> children;
        for (const QFileInfo& entry : entries) {
            // Checked before the filters, and it discards a match already found, because the
            // unseen rest of the tree could hold a second one.
            if (++seen > diskSearchEntryLimit)
                return std::nullopt;
            const QString name = entry.fileName();
            if (name.isEmpty() || skippedEntry(name) || entry.isSymLink())
                continue;
            const QString relative = folder.relative.isEmpty() ? name : folder.relative + u'/' + name;
            if (entry.isDir()) {
                children.append({entry.absoluteFilePath(), relative});
                continue;
            }
            // The slash in front ties the suffix to a folder boundary: "src/a.cpp" matches
            // "app/src/a.cpp" but not "app/mysrc/a.cpp".
            if (relative != wanted && !relative.endsWith(u'/' + wanted))
                continue;
            if (match && *match != relative)
                return std::nullopt;
            match = relative;
        }
        // The first child is walked first.
        for (qsizetype i = children.size() - 1; i >= 0; --i)
            stack.append(children.at(i));
    }
    return match;
}

// Fallback of enrichFromWorkspace for a file whose text could not be read from the project. A card
// that carries its own new text is shown as a new file, compared with an empty one; other cards
// change only their path.
AiFileDiffActivity AiCursorFileDiffHelper::enrichFromActivityContentOnly(const AiFileDiffActivity& activity,
                                                                        const QString& relativePath)
{
    if (present(activity.newContent)) {
        const TextDiffResult preview = TextDiffHelper::computePreview(*activity.newContent, QString());
        AiFileDiffActivity out = activity;
        out.path = relativePath;
        // Counts the card already has win over those of the preview; a zero is filled in from it.
        out.additions = activity.additions >= 1 ? activity.additions : preview.additions();
        out.deletions = 0;
        out.previewLines = preview.lines();
        out.oldContent = QString();
        out.isNewFile = true;
        out.remainingLineCount = activity.remainingLineCount >= 1 ? activity.remainingLineCount
                                                                  : preview.remainingLineCount();
        out.hunkCount = activity.hunkCount >= 1 ? activity.hunkCount : preview.hunkCount();
        return out;
    }
    if (relativePath == activity.path)
        return activity;
    AiFileDiffActivity out = activity;
    out.path = relativePath;
    return out;
}

// Completes a card in steps: current text, baseline, preview, counts. Each step that lacks its
// input returns the card as far as it got. `force` only allows the folder search when the file is
// not found under its path; it does not rebuild a card that already has counts and an honest
// preview.
AiFileDiffActivity AiCursorFileDiffHelper::enrichFromWorkspace(const AiFileDiffActivity& activity, bool force,
                                                               const AiFileTextMap& baselines,
                                                               const std::optional<QString>& projectFolder,
                                                               const std::optional<QString>& syncedCleanContent,
                                                               const HeadText& headText)
{
    // 1-2: a card with counts and an honest preview reads nothing.
    const AiFileDiffActivity a = ensureDiffCounts(activity);
    const bool noCounts = a.additions == 0 && a.deletions == 0;
    // A preview judged to be a dump is rebuilt even though the card has lines and counts, and it
    // also makes step 7 look for a better baseline.
    const bool dump = looksLikeMissingBaselineDump(a);
    const bool needsPreview = a.previewLines.isEmpty() || dump;
    if (!noCounts && !needsPreview)
        return a;
    // 3: the path inside the project folder.
    const QString root = projectFolder ? jsTrim(*projectFolder) : QString();
    if (root.isEmpty())
        return a;
    // `relative` may be replaced twice below, by the project spelling and by the folder search,
    // while a.path keeps the card's spelling. Later baseline lookups try both.
    QString relative = resolveWorkspaceRelativePath(a.path, root);
    if (relative.isEmpty())
        return a;
    // The callback is optional, and without one the committed text is empty. It is asked only at
    // the points that need it, so a card settled earlier does not pay for the call.
    const auto head = [&](const QString& path) { return headText ? headText(root, path) : QString(); };

    // 4-5: the current text, by the resolved path, its project spelling, or
    // a search of the folder when that is allowed.
    std::optional<QString> current = ProjectWorkspaceHelper::readFileSync(root, relative);
    if (missingOrPlaceholder(current)) {
        const std::optional<QString> spelled = ProjectWorkspaceHelper::resolveProjectRelativePath(relative, {}, root);
        if (spelled && *spelled != relative && ProjectWorkspaceHelper::projectRelativeFileExists(root, *spelled)) {
            current = ProjectWorkspaceHelper::readFileSync(root, *spelled);
            relative = *spelled;
        }
    }
    if (missingOrPlaceholder(current)) {
        // Without `force` the folder is not walked, and the card gets only what its own content
        // can supply.
        if (!force)
            return enrichFromActivityContentOnly(a, relative);
        const std::optional<QString> found = recoverRelativePathFromDisk(a.path, root);
        if (!found)
            return enrichFromActivityContentOnly(a, relative);
        current = ProjectWorkspaceHelper::readFileSync(root, *found);
        relative = *found;
        if (missingOrPlaceholder(current))
            return enrichFromActivityContentOnly(a, *found);
    }
    const QString text = *current;

    // 6: the baseline.
    const std::optional<QString> mapForRelative = lookupExisting(relative, baselines);
    const std::optional<QString> mapForPath = lookupExisting(a.path, baselines);
    QString baseline;
    // Order of trust: the card's own old text, the map under the resolved path, the map under the
    // card's path, the synced text, the committed text. A placeholder ends as an empty baseline,
    // because diffing against it would show its wording as a removed line.
    if (present(a.oldContent)) {
        baseline = *a.oldContent;
    } else {
        std::optional<QString> found = mapForRelative ? mapForRelative : mapForPath;
        if (!found && isUsableBaseline(syncedCleanContent))
            found = syncedCleanContent;
        if (!found)
            found = head(relative);
        baseline = found && !isWorkspacePlaceholder(*found) ? *found : QString();
    }

    // 7: a baseline that paints the whole file gives way to the most surgical one.
    if (!text.isEmpty()) {
        const int changed = changedLines(text, baseline);
        // Three signs of a wrong baseline: the diff covers the whole file, the card claims changes
        // but the baseline equals the current text (it may already contain the edit), or the
        // card's preview was a dump.
        if (looksLikeWholeFileBaselinePaint(text, baseline, changed) || (!noCounts && changed == 0) || dump) {
            const QString headBaseline = head(relative);
            // The present baseline is itself the last candidate, so it is replaced only by one
            // whose diff is no larger. If no candidate qualifies it stays.
            if (const std::optional<QString> surgical = preferSurgicalBaseline(
                    {syncedCleanContent, mapForRelative, mapForPath, headBaseline, baseline}, text))
                baseline = *surgical;
        }
    }

    // 8-9: without a baseline, an edit is reversed out of its diff text.
    bool hasBaseline = !baseline.isEmpty() && !isWorkspacePlaceholder(baseline);
    if (!hasBaseline) {
        const int lines = lineCount(text);
        // Decides whether an all-added preview would misreport the card. With 5 additions in a
        // 40-line file most lines existed before, so the card claims an edit even when it is
        // marked as new.
        const bool claimsEdit =
            a.deletions > 0 || !a.isNewFile || (a.additions >= 1 && a.additions < lines);
        // The additions may fall two short of the line count: 38 additions cover a 40-line file.
        // Such a card, if it needs a preview, goes on as a new file instead of being reversed.
        const bool coversWholeFile = a.deletions == 0 && a.additions >= 1 && lines >= 1 && lines <= a.additions + 2;
        if (claimsEdit && !(needsPreview && coversWholeFile)) {
            const std::optional<QString> rebuilt =
                a.diffString ? UnifiedDiffApplyHelper::reconstructBefore(text, *a.diffString) : std::nullopt;
            // With no way back to the old text the card gets its path and text but no new preview.
            // Going on would compare with an empty text and show the edit as a whole file added.
            if (!isUsableBaseline(rebuilt)) {
                AiFileDiffActivity out = a;
                out.path = relative;
                out.newContent = text;
                out.isNewFile = false;
                return out;
            }
            baseline = *rebuilt;
            hasBaseline = true;
        }
    }

    // 10-12: the preview and the counts.
    const TextDiffResult preview =
        TextDiffHelper::computePreview(text, hasBaseline ? baseline : QString());
    // A dump's own counts are the whole file counted as added: once a real
    // baseline is found they would contradict the preview, so the diff's count.
    const bool recount = noCounts || (dump && hasBaseline);
    // Additions and deletions follow the same `recount` choice; mixing the card's number with the
    // diff's would give a pair that describes neither.
    const int deletions = recount ? preview.deletions() : a.deletions;
    // New means no baseline and no deletions. A deletion proves earlier content even when that
    // content could not be found.
    const bool newFileCard = deletions == 0 && !hasBaseline;

    // 13: nothing to show against the baseline.
    if (preview.additions() == 0 && preview.deletions() == 0 && preview.lines().isEmpty() && !newFileCard) {
        // The early return keeps the card untouched when nothing about it would change except its
        // text.
        if (relative == a.path && !a.isNewFile)
            return a;
        AiFileDiffActivity out = a;
        out.path = relative;
        out.newContent = text;
        if (hasBaseline)
            out.oldContent = baseline;
        out.isNewFile = false;
        return out;
    }

    // 14: the completed card.
    const bool usePreview = needsPreview && !preview.lines().isEmpty();
    AiFileDiffActivity out = a;
    out.path = relative;
    // A new-file card whose preview reports no additions falls back to the line count of the text;
    // with a baseline the same case stays at zero.
    out.additions = recount ? (preview.additions() >= 1 ? preview.additions() : (newFileCard ? lineCount(text) : 0))
                            : a.additions;
    out.deletions = deletions;
    out.previewLines = usePreview ? preview.lines() : a.previewLines;
    // Without a baseline the card's previous old content is left as it was, not cleared.
    if (hasBaseline)
        out.oldContent = baseline;
    out.newContent = text;
    out.isNewFile = newFileCard;
    // The remaining and hunk counts must belong to the lines shown. With the new preview its own
    // remaining count is taken even when zero; with the old lines the card's numbers come first.
    out.remainingLineCount =
        usePreview ? preview.remainingLineCount()
                   : (a.remainingLineCount >= 1 ? a.remainingLineCount : preview.remainingLineCount());
    out.hunkCount = usePreview ? (preview.hunkCount() >= 1 ? preview.hunkCount() : a.hunkCount)
                               : (a.hunkCount >= 1 ? a.hunkCount : preview.hunkCount());
    return out;
}

// Parameters are taken by value because the coroutine can outlive the caller's arguments, and the
// lambda copies them again for the worker. headText is therefore called on a worker thread and
// must not rely on the UI thread.
QCoro::Task<AiFileDiffActivity> AiCursorFileDiffHelper::enrichFromWorkspaceAsync(
    AiFileDiffActivity activity, bool force, AiFileTextMap baselines, std::optional<QString> projectFolder,
    std::optional<QString> syncedCleanContent, HeadText headText)
{
    // The folder walk and the full diffs stay off the UI thread.
    auto running = QtConcurrent::run([=] {
        return enrichFromWorkspace(activity, force, baselines, projectFolder, syncedCleanContent, headText);
    });
    co_return co_await running;
}

std::optional<QString> AiCursorFileDiffHelper::revertUsingPreviewLines(const QString& newText,
                                                                      const QList<AiDiffLine>& previewLines)
{
    if (previewLines.isEmpty())
        return std::nullopt;
    QStringList lines = newText.split(u'\n');
    bool replaced = false;
    qsizetype i = 0;
    while (i < previewLines.size()) {
        // Context lines, and additions with no removal directly before them, are passed over.
        if (previewLines.at(i).type != AiDiffLineType::remove) {
            ++i;
            continue;
        }
        const qsizetype removalsStart = i;
        while (i < previewLines.size() && previewLines.at(i).type == AiDiffLineType::remove)
            ++i;
        const qsizetype additionsStart = i;
        while (i < previewLines.size() && previewLines.at(i).type == AiDiffLineType::add)
            ++i;
        const qsizetype pairs = std::min(additionsStart - removalsStart, i - additionsStart);
        for (qsizetype k = 0; k < pairs; ++k) {
            const AiDiffLine& removal = previewLines.at(removalsStart + k);
            const AiDiffLine& addition = previewLines.at(additionsStart + k);
            // Line numbers count from 1. Because lines are overwritten but not inserted or
            // deleted, the new-side numbers stay valid for the whole loop. The old number is a
            // substitute when the addition has none.
            const int target = addition.newLineNumber.value_or(removal.oldLineNumber.value_or(1));
            if (target >= 1 && target <= lines.size()) {
                lines[target - 1] = removal.text;
                replaced = true;
            }
        }
    }
    // No answer, rather than the unchanged new text, which a caller could take for an old text
    // without changes.
    if (!replaced)
        return std::nullopt;
    return lines.join(u'\n');
}

// Chooses the new and old text a review opens with. Steps 2 to 7 find an old text by falling order
// of trust; steps 8 to 10 replace it if its diff is too large for the card. The card's counts are
// the yardstick, so with a total of zero the checks against the budget are skipped.
std::pair<QString, QString> AiCursorFileDiffHelper::resolveIdeReviewTextPair(
    const AiFileDiffActivity& activity, const QString& preferredNewText, const AiFileTextMap& baselines,
    const QString& fallbackNewText, const std::optional<QString>& projectFolder, const QString& path,
    const std::optional<QString>& syncedCleanContent, const HeadText& headText)
{
    const int total = activity.additions + activity.deletions;
    // 3 additions and 2 deletions allow up to 13 changed lines before the old text is doubted.
    const int budget = total + 8;
    const QString root = projectFolder ? jsTrim(*projectFolder) : QString();
    // 1-2.
    const QString newText = !activity.newContent.value_or(QString()).trimmed().isEmpty() ? *activity.newContent
                            : !preferredNewText.trimmed().isEmpty()                    ? preferredNewText
                            : !fallbackNewText.trimmed().isEmpty()                     ? fallbackNewText
                                                                                        : QString();
    QString oldText = isUsableBaseline(activity.oldContent) ? *activity.oldContent : QString();
    // 3-5: the known baselines, the synced text, the committed text.
    const std::optional<QString> mapped = DiffBaselineHelper::lookupInBaselineMap(baselines, path);
    const std::optional<QString> own = lookupExisting(activity.path, baselines);
    // A usable map entry replaces even a usable old text from the card, and the entry for the
    // review's path goes before that for the card's path. The later sources only fill a gap.
    if (isUsableBaseline(mapped))
        oldText = *mapped;
    else if (isUsableBaseline(own))
        oldText = *own;
    if (!usable(oldText) && isUsableBaseline(syncedCleanContent))
        oldText = *syncedCleanContent;
    const QString committed =
        root.isEmpty() ? QString() : (headText ? headText(root, path) : QString());
    if (!usable(oldText) && !committed.isEmpty())
        oldText = committed;
    // 6: reversed out of the diff text.
    const std::optional<QString> rebuilt = activity.diffString && !newText.isEmpty()
                                               ? UnifiedDiffApplyHelper::reconstructBefore(newText, *activity.diffString)
                                               : std::nullopt;
    // `rebuilt` is kept even when it is not needed here, since steps 8 and 9 use it as a
    // candidate.
    if (!usable(oldText) && rebuilt)
        oldText = *rebuilt;
    // 7: rebuilt from the preview lines.
    if (!usable(oldText) && total >= 1 && !newText.isEmpty() && !activity.previewLines.isEmpty()) {
        // Preview lines may cover just part of the change, so the rebuilt text is accepted only
        // within the budget.
        const std::optional<QString> reverted = revertUsingPreviewLines(newText, activity.previewLines);
        if (reverted && changedLines(newText, *reverted) <= budget)
            oldText = *reverted;
    }
    // 8: an old text far over the card's counts.
    if (total >= 1 && !newText.isEmpty() && changedLines(newText, oldText) > budget) {
        // The text reversed from the diff is tried first, then the card's own old text, which a
        // map entry may have displaced. If neither fits the budget the old text stays for step 9.
        if (rebuilt && changedLines(newText, *rebuilt) <= budget)
            oldText = *rebuilt;
        if (changedLines(newText, oldText) > budget && isUsableBaseline(activity.oldContent)
            && changedLines(newText, *activity.oldContent) <= budget)
            oldText = *activity.oldContent;
    }
    // 9: a whole-file paint gives way to the most surgical candidate.
    int changed = newText.isEmpty() ? 0 : changedLines(newText, oldText);
    if (!newText.isEmpty() && looksLikeWholeFileBaselinePaint(newText, oldText, changed)) {
        // The bound makes a replacement worth at least eight lines: with 60 changed lines a
        // candidate may have 52 at most.
        if (const std::optional<QString> surgical =
                preferSurgicalBaseline({syncedCleanContent, nonEmpty(committed), rebuilt, activity.oldContent, mapped},
                                       newText, changed - 8)) {
            oldText = *surgical;
            // Step 10 tests this count, so it must follow the new old text.
            changed = changedLines(newText, oldText);
        }
    }
    // 10.
    if (total >= 1 && changed > budget && !activity.previewLines.isEmpty()) {
        // Runs after the surgical choice, because a real earlier text is preferred to one patched
        // together from preview lines.
        const std::optional<QString> reverted = revertUsingPreviewLines(newText, activity.previewLines);
        if (reverted && changedLines(newText, *reverted) <= budget)
            oldText = *reverted;
    }
    // 11.
    if (activity.isNewFile && activity.deletions == 0 && total >= 1 && !newText.isEmpty() && !usable(oldText))
        oldText = QString();
    return {newText, oldText};
}

// Checks a pair against the card's counts and looks for a better old text when the diff is
// inflated. The given new text is kept in every answer but the last, which returns the resolved
// pair as a whole.
std::pair<QString, QString> AiCursorFileDiffHelper::repairInflatedReviewPair(
    const AiFileDiffActivity& activity, const AiFileTextMap& baselines, const std::optional<QString>& projectFolder,
    const QString& newText, const QString& oldText, const QString& path,
    const std::optional<QString>& syncedCleanContent, const HeadText& headText)
{
    if (newText.isEmpty())
        return {newText, oldText};
    const int total = activity.additions + activity.deletions;
    // newText is passed as both the preferred and the fallback text, yet new content held by the
    // card still goes first, so resolvedNew can differ from newText.
    const auto [resolvedNew, resolvedOld] = resolveIdeReviewTextPair(activity, newText, baselines, newText,
                                                                     projectFolder, path, syncedCleanContent, headText);
    const QString old = usable(oldText) ? oldText : resolvedOld;
    const int changed = changedLines(newText, old);
    const bool paint = looksLikeWholeFileBaselinePaint(newText, old, changed);
    if (paint && usable(resolvedOld)) {
        const int resolvedChanged = changedLines(newText, resolvedOld);
        // Stricter by one than the bound in resolveIdeReviewTextPair: with 60 changed lines the
        // resolved text must have 51 or fewer. Zero is refused because it would leave an empty
        // review.
        if (resolvedChanged > 0 && resolvedChanged < changed - 8)
            return {newText, resolvedOld};
    }
    // With no usable old text on either side, a card for a new file compares with an empty text,
    // so no placeholder appears as removed content.
    if (activity.isNewFile && activity.deletions == 0 && total >= 1 && !usable(old) && !usable(resolvedOld))
        return {newText, QString()};
    // The count alone is not enough: an old text that paints the whole file can still land in the
    // window when the card's own total is that large.
    if (total >= 1 && inWindow(changed, total) && !paint)
        return {newText, old};
    if (total >= 1 && activity.diffString && changed != total) {
        const std::optional<QString> rebuilt = UnifiedDiffApplyHelper::reconstructBefore(newText, *activity.diffString);
        if (rebuilt && inWindow(changedLines(newText, *rebuilt), total))
            return {newText, *rebuilt};
    }
    if (total >= 1) {
        const int resolvedChanged = changedLines(resolvedNew, resolvedOld);
        // Only a resolved pair that is off the counts without being a whole-file paint is patched
        // from lines. Those come from the card, or from its diff text when the card has none.
        if (!looksLikeWholeFileBaselinePaint(resolvedNew, resolvedOld, resolvedChanged)
            && !inWindow(resolvedChanged, total)) {
            const QList<AiDiffLine> lines =
                !activity.previewLines.isEmpty() ? activity.previewLines : previewFromDiffString(activity.diffString);
            if (!lines.isEmpty()) {
                const std::optional<QString> reverted = revertUsingPreviewLines(newText, lines);
                if (reverted && inWindow(changedLines(newText, *reverted), total))
                    return {newText, *reverted};
            }
        }
    }
    // Last resort: both texts come from the same resolution, so they belong together even if their
    // size misses the window.
    return {resolvedNew, resolvedOld};
}
