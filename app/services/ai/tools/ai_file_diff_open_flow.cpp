/*
 * Decides how a file the assistant changed is shown and prepares what its review compares. A card
 * first has its path looked up on disk by a worker; an unsafe path stops there, a missing file may
 * become a deletion review, and a present one goes on only if a change is pending and there is
 * something to show. The neighbours' texts are then copied into one value, a second worker settles
 * the old and new text and their diff, and the calling thread stores the pair before opening the
 * review. After each wait the owner is checked again.
 */
#include "services/ai/tools/ai_file_diff_open_flow.h"

#include "infra/file_system/safe_join.h"
#include "services/project/diff_baseline_helper.h"
#include "kernels/diff/text_diff_helper.h"
#include "services/ai/tools/ai_cursor_file_diff_helper.h"
#include "services/project/project_workspace_helper.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <QDebug>
#include <QDir>

namespace {

bool usableForDiffOpen(const std::optional<QString>& text)
{
    return AiCursorFileDiffHelper::isUsableBaseline(text);
}

int changedLinesForDiffOpen(const QString& newText, const QString& oldText)
{
    return AiCursorFileDiffHelper::changedLineCount(newText, oldText);
}

bool showsChange(const AiFileDiffActivity& card)
{
    return card.additions > 0 || card.deletions > 0 || card.isNewFile || !card.previewLines.isEmpty()
           || (card.diffString && !card.diffString->isEmpty());
}

// Counts separators plus one, so "a\nb\n" gives 3: a trailing newline adds a last empty line.
int splitLineCount(const QString& text)
{
    return int(text.split(u'\n').size());
}

// With a folder, the join alone decides. Without one there is nothing to resolve against, so the
// test is on the text only: "C:/x" fails on its colon and "a/../b" on its ".." segment, while
// "a..b" passes because whole segments are compared.
bool safeIn(const std::optional<QString>& folder, const QString& path)
{
    if (path.trimmed().isEmpty())
        return false;
    if (folder)
        return safeJoin(*folder, path).has_value();
    QString normalized = path;
    normalized.replace(u'\\', u'/');
    if (QDir::isAbsolutePath(normalized) || normalized.startsWith(u'/') || normalized.contains(u':'))
        return false;
    return !normalized.split(u'/').contains(QStringLiteral(".."));
}

// The editor's resolution of a card's path, or the folder's one file of that
// name when the resolved file cannot be read or is empty. Reads and searches:
// run it off the UI thread.
QString resolvedOnDisk(const QString& folder, const QString& resolved, const QString& cardPath)
{
    const std::optional<QString> text = ProjectWorkspaceHelper::readFileSync(folder, resolved);
    if (text && !text->isEmpty())
        return resolved;
    if (const std::optional<QString> found = AiCursorFileDiffHelper::recoverRelativePathFromDisk(cardPath, folder))
        return *found;
    return resolved;
}

// Picks the new text without touching the neighbours, so the worker can call it too. Empty
// candidates are never returned; the result is none when all three are empty.
std::optional<QString> preferredNewTextOf(const AiFileDiffActivity& card, const std::optional<QString>& diskText,
                                          const QString& assistantText, const QString& oldText)
{
    const int expected = card.additions + card.deletions;
    const QString content = card.newContent.value_or(QString());
    if (DiffBaselineHelper::isUsableBaselineText(oldText) && expected > 0 && !content.isEmpty()) {
        const int changed = changedLinesForDiffOpen(content, oldText);
        // The card's own text is trusted when its distance from the old text fits the card's
        // counts, with four lines of slack: 3 additions and 2 deletions accept 1 to 9 changed
        // lines.
        if (changed > 0 && changed <= expected + 4)
            return content;
        if (diskText && !diskText->isEmpty() && changedLinesForDiffOpen(*diskText, oldText) > expected + 12
            && changed <= expected + 4)
            return content;
    }
    // When the counts settle nothing, the longest text wins. Only a strictly longer one replaces
    // the current pick, so on equal length the card's text goes before the assistant's, and that
    // before the disk's.
    std::optional<QString> longest;
    for (const QString& candidate : {content, assistantText, diskText.value_or(QString())}) {
        if (!candidate.isEmpty() && (!longest || candidate.size() > longest->size()))
            longest = candidate;
    }
    return longest;
}

// What the folder says about a card's path.
struct DiskLook {
    QString path;
    bool safe = false;
    // Stays false for an unsafe path and when there is no folder, so a true value implies that a
    // folder was set.
    bool exists = false;
    // Empty both for an empty file and for one that could not be read.
    QString diskText;
    // For a file gone from the path: the folder's one file of the card's name.
    QString recovered;
    bool recoveredExists = false;
};

DiskLook lookOnDisk(const std::optional<QString>& folder, const QString& resolved, const QString& cardPath)
{
    DiskLook look;
    look.path = folder ? resolvedOnDisk(*folder, resolved, cardPath) : cardPath;
    look.safe = safeIn(folder, look.path);
    if (!look.safe || !folder)
        return look;
    look.exists = ProjectWorkspaceHelper::projectRelativeFileExists(*folder, look.path);
    if (look.exists) {
        look.diskText = ProjectWorkspaceHelper::readFileSync(*folder, look.path).value_or(QString());
        return look;
    }
    // Falls back to the looked-up path, so the caller has a usable path even when the search finds
    // nothing.
    look.recovered = look.path;
    if (const std::optional<QString> found = AiCursorFileDiffHelper::recoverRelativePathFromDisk(cardPath, *folder))
        look.recovered = *found;
    look.recoveredExists = ProjectWorkspaceHelper::projectRelativeFileExists(*folder, look.recovered);
    return look;
}

// What the neighbours knew about the path when the card was opened.
struct ReviewInputs {
    // Everything is held by value: the worker gets its own copy and needs no neighbour while it
    // runs.
    AiFileDiffActivity card;
    QString path;
    std::optional<QString> folder;
    QString diskText;
    QString assistantText;
    QString synced;
    std::optional<QString> reviewBaseline;
    AiFileTextMap baselines; // without the synced text
    bool enrich = false;
    QString committed; // the file at git HEAD, read before
};

// The diff belongs to exactly these two texts; whoever replaces one of them must compute it again.
struct ReviewPair {
    AiFileDiffActivity card;
    QString newText;
    QString oldText;
    TextDiffResult diff;
};

// The card completed and the text pair its review shows: reads and diffs,
// run off the UI thread.
ReviewPair reviewPairOf(const ReviewInputs& in)
{
    const QString path = in.path;
    // Stands in for a git read with the text fetched beforehand. It knows one path only and
    // answers empty for any other.
    const AiCursorFileDiffHelper::HeadText head = [path, committed = in.committed](const QString&, const QString& at) {
        return at == path ? committed : QString();
    };
    AiFileDiffActivity card = in.card;
    if (in.enrich) {
        // Enrichment works on the path found on disk, which can differ from the one the card was
        // given.
        AiFileDiffActivity copy = card;
        copy.path = path;
        card = AiCursorFileDiffHelper::enrichFromWorkspace(copy, true, in.baselines, in.folder, std::nullopt, head);
    }
    const int total = card.additions + card.deletions;
    AiFileTextMap baselines = in.baselines;
    const QString& synced = in.synced;
    // The editor's synced text replaces any baseline under the found path, but under the card's
    // own spelling it only fills a gap.
    if (!synced.isEmpty()) {
        baselines.insert(path, synced);
        if (!baselines.contains(card.path))
            baselines.insert(card.path, synced);
    }

    // A card without the file's earlier text (one whose counts and preview
    // came from the tool) takes it from the turn's and the chat's baselines,
    // so an edited file is never reviewed, and rejected, as a new one.
    QString oldText;
    const std::optional<QString> known = AiCursorFileDiffHelper::lookupExisting(path, baselines);
    // A baseline the review already holds wins as it stands, even an empty one. The card's and the
    // known texts must be usable to be taken; failing both, the card's old text is accepted
    // unusable, before the synced text.
    if (in.reviewBaseline)
        oldText = *in.reviewBaseline;
    else if (usableForDiffOpen(card.oldContent))
        oldText = *card.oldContent;
    else if (usableForDiffOpen(known))
        oldText = *known;
    else if (card.oldContent)
        oldText = *card.oldContent;
    else
        oldText = synced;
    // The file on disk is the first choice; the assistant's and the card's texts count only when
    // the disk text is empty.
    QString newText = !in.diskText.isEmpty() ? in.diskText
                      : !in.assistantText.isEmpty() ? in.assistantText
                                                    : card.newContent.value_or(QString());

    const auto [repairedNew, repairedOld] = AiCursorFileDiffHelper::repairInflatedReviewPair(
        card, baselines, in.folder, newText, oldText, path, synced.isEmpty() ? std::nullopt : std::optional(synced),
        head);
    newText = repairedNew;
    oldText = repairedOld;
    if (newText.isEmpty())
        newText = preferredNewTextOf(card, in.diskText, in.assistantText, oldText).value_or(in.diskText);
    // A new file with no deletions and no usable earlier text is compared with nothing, so
    // leftover placeholder text does not show up as removed lines.
    if (card.isNewFile && card.deletions == 0 && !newText.isEmpty() && !DiffBaselineHelper::isUsableBaselineText(oldText)
        && !DiffBaselineHelper::isUsableBaselineText(synced))
        oldText.clear();

    TextDiffResult diff = TextDiffHelper::computeFull(newText, oldText);
    // The card counted additions but the two texts show none, as when the old text was taken after
    // the change. With 3 additions and equal texts, a differing synced text becomes the old side;
    // failing that, a new file is compared with nothing and its whole text counts as added.
    if (diff.additions() == 0 && diff.deletions() == 0 && total > 0 && card.deletions == 0 && !newText.isEmpty()) {
        if (DiffBaselineHelper::isUsableBaselineText(synced) && synced != newText) {
            diff = TextDiffHelper::computeFull(newText, synced);
            oldText = synced;
        } else if (card.isNewFile) {
            diff = TextDiffHelper::computeFull(newText, QString());
            oldText.clear();
        }
    }
    return {card, newText, oldText, diff};
}

} // namespace

bool AiFileDiffOpenFlow::isSafeProjectPath(const QString& path) const
{
    return safeIn(m_n.editor.projectFolder(), path);
}

// Without a folder the card's path comes back untouched, not even resolved by the editor.
QCoro::Task<QString> AiFileDiffOpenFlow::projectPath(QString cardPath) const
{
    const std::optional<QString> folder = m_n.editor.projectFolder();
    if (!folder)
        co_return cardPath;
    const QString resolved = m_n.editor.resolveEditorRelativePath(cardPath);
    auto looking = QtConcurrent::run([root = *folder, resolved, cardPath] { return resolvedOnDisk(root, resolved, cardPath); });
    co_return co_await looking;
}

void AiFileDiffOpenFlow::clearReviewState(const QString& path)
{
    m_n.reviews.clearDiffReview(path);
    m_n.reviews.clearAiDiffReviewDisplayPair(path);
    m_n.reviews.clearOpenFileContentSeed(path);
}

// The seed, the empty baseline and the display pair are all in place before the review is opened,
// since the text comes from memory and not from a file.
void AiFileDiffOpenFlow::openDeletedFileReview(const QString& path, const QString& text, int lineCount)
{
    m_n.reviews.seedOpenFileContent(text, path);
    m_n.reviews.setAiDiffBaseline(QString(), path);
    m_n.reviews.setAiDiffReviewDisplayPair(lineCount, text, QString(), path);
    m_n.reviews.openDiffReview(path);
}

// The sources are laid over one another in a fixed order, which matters where two of them hold the
// same path.
AiFileTextMap AiFileDiffOpenFlow::overlaidBaselines()
{
    AiFileTextMap baselines = m_n.reviews.aiDiffBaselinesSnapshot();
    AiCursorFileDiffHelper::overlayTexts(baselines, m_n.sources.streamBaselinesForDisplay());
    AiCursorFileDiffHelper::overlayTexts(baselines, m_n.sources.userBaselinesForPendingTurn());
    AiCursorFileDiffHelper::overlayTexts(baselines, m_n.sources.storedChatFileBaselines());
    return baselines;
}

// Reads the assistant's text here, on the calling thread, and leaves the choice to the free
// function.
std::optional<QString> AiFileDiffOpenFlow::preferredNewText(const AiFileDiffActivity& card,
                                                            const std::optional<QString>& diskText,
                                                            const QString& path, const QString& oldText)
{
    return preferredNewTextOf(card, diskText, m_n.sources.contentForPath(path), oldText);
}

QCoro::Task<void> AiFileDiffOpenFlow::openCard(AiFileDiffNeighbours neighbours, AiFileDiffActivity card,
                                               QPointer<QObject> owner)
{
    // The flow lives in this coroutine's frame until the wait below ends, which keeps the members
    // that open() uses alive.
    AiFileDiffOpenFlow flow(neighbours);
    // Taken before the pointer is moved away. A null pointer alone cannot tell "no owner was
    // given" from "the owner is gone", so the flag carries that difference.
    const bool owned = !owner.isNull();
    auto opening = flow.open(std::move(card), std::move(owner), owned);
    co_await opening;
}

QCoro::Task<void> AiFileDiffOpenFlow::open(AiFileDiffActivity card, QPointer<QObject> owner, bool owned)
{
    const auto gone = [&owner, owned] { return owned && owner.isNull(); };
    const std::optional<QString> folder = m_n.editor.projectFolder();
    const QString resolved = m_n.editor.resolveEditorRelativePath(card.path);
    auto looking = QtConcurrent::run([folder, resolved, cardPath = card.path] { return lookOnDisk(folder, resolved, cardPath); });
    const DiskLook look = co_await looking;
    if (gone())
        co_return;
    QString path = look.path;
    // Leaves before any neighbour has been told to change something, so a refused path has no
    // effect beyond the log line.
    if (!look.safe) {
        qWarning().noquote() << QStringLiteral("AiFileDiffOpenFlow.openCard: refused a path outside the project: ") + path;
        co_return;
    }
    m_n.editor.revealPathInExplorer(path);

    // Also taken when there is no project folder, because nothing can be found on disk then. The
    // review state is cleared under the original path, before the path may switch to the recovered
    // one.
    if (!look.exists) {
        clearReviewState(path);
        if (folder) {
            path = look.recovered;
            if (look.recoveredExists) {
                m_n.editor.openFileInEditor(path);
                co_return;
            }
        }
        const QString text = preferredNewText(card, std::nullopt, path, QString()).value_or(QString());
        if (text.isEmpty()) {
            m_n.editor.openFileInEditor(path);
            co_return;
        }
        const int count = card.additions + card.deletions;
        // The card's counts are preferred: 3 additions and 2 deletions give 5. A card without
        // counts uses the number of lines in the text.
        openDeletedFileReview(path, text, count >= 1 ? count : AiCursorFileDiffHelper::lineCount(text));
        co_return;
    }

    const QString diskText = look.diskText;
    const std::optional<QString> projectId = m_n.sources.selectedProjectId();
    // Without a selected project there is no save state to ask about, so a review stays possible.
    // With one, a change that is neither waiting to be saved nor under review opens as a plain
    // tab.
    const bool reviewWanted = !projectId || m_n.sources.pathHasPendingSaveDiff(path, *projectId)
                              || m_n.reviews.hasPendingAiDiffReview(path);
    if (!reviewWanted || !(showsChange(card) || m_n.reviews.hasPendingAiDiffReview(path))) {
        clearReviewState(path);
        m_n.editor.openFileInEditor(path);
        co_return;
    }

    ReviewInputs inputs;
    inputs.path = path;
    inputs.folder = folder;
    inputs.diskText = diskText;
    // Reached only for an existing file, so the folder is set and may be dereferenced below.
    inputs.baselines = overlaidBaselines();
    inputs.enrich = !usableForDiffOpen(card.oldContent) || !AiCursorFileDiffHelper::hasUsefulPreview(card)
                    || card.newContent.value_or(QString()).isEmpty();
    // The committed text, read here: no git runs on the worker.
    auto repairing = m_n.sources.repairStoredBaseline(*folder, path, QString());
    // The stored text is passed as empty on purpose: with a folder given, that makes the call
    // return the committed text, or empty when there is none.
    inputs.committed = co_await repairing;
    if (gone())
        co_return;
    // These are read after the wait, so the worker gets them as they are just before it starts.
    inputs.assistantText = m_n.sources.contentForPath(path);
    inputs.synced = m_n.editor.syncedCleanContentForPath(path).value_or(QString());
    inputs.reviewBaseline = m_n.reviews.aiDiffBaselineForPath(path);
    // The card is given up here; later steps take the counts from the pair's card, which may have
    // been enriched.
    inputs.card = std::move(card);
    auto pairing = QtConcurrent::run([inputs] { return reviewPairOf(inputs); });
    const ReviewPair pair = co_await pairing;
    if (gone())
        co_return;
    const int total = pair.card.additions + pair.card.deletions;
    const QString& newText = pair.newText;
    const QString& oldText = pair.oldText;
    const TextDiffResult& diff = pair.diff;

    // The direct comparison also catches texts that differ although the diff counts no line.
    if (diff.additions() > 0 || diff.deletions() > 0 || oldText != newText) {
        m_n.reviews.setAiDiffBaseline(oldText, path);
        m_n.reviews.clearOpenFileContentSeed(path);
        const std::optional<QString> edited = m_n.editor.editedContentForPath(path);
        // The editor's unsaved text is just the new text, perhaps trimmed, so its pending save is
        // cleared and the disk text handed back. Any other unsaved text is left alone.
        if (edited && (*edited == newText || *edited == newText.trimmed()))
            m_n.editor.clearPendingDiskSave(path, diskText);
        if (!newText.isEmpty()) {
            // When the diff counts nothing, the card's own total is shown instead.
            const int changed = diff.additions() + diff.deletions();
            m_n.reviews.setAiDiffReviewDisplayPair(changed > 0 ? changed : total, newText, oldText, path);
        }
        m_n.reviews.openDiffReview(path);
        co_return;
    }
    // Old and new text agree, so the pending change is dismissed before the leftover review state
    // goes and the file opens as a tab.
    m_n.reviews.dismissAiDiff(path);
    clearReviewState(path);
    m_n.editor.openFileInEditor(path);
}

// Runs entirely on the calling thread, and unlike a card's path this one is not searched for by
// name when it is missing.
void AiFileDiffOpenFlow::openEditedFile(const QString& editedPath)
{
    const QString path = m_n.editor.resolveEditorRelativePath(editedPath);
    if (!isSafeProjectPath(path)) {
        qWarning().noquote() << QStringLiteral("AiFileDiffOpenFlow.openEditedFile: refused a path outside the project: ") + path;
        return;
    }
    m_n.editor.revealPathInExplorer(path);
    const std::optional<QString> folder = m_n.editor.projectFolder();
    // A missing folder is treated like a missing file: the assistant's text is reviewed if there
    // is any, otherwise the path goes to the editor as it is.
    if (!folder || !ProjectWorkspaceHelper::projectRelativeFileExists(*folder, path)) {
        const QString text = m_n.sources.contentForPath(path);
        if (!text.isEmpty()) {
            openDeletedFileReview(path, text, splitLineCount(text));
            return;
        }
    }
    m_n.editor.openFileInEditor(path);
}
