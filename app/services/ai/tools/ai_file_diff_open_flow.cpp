#include "services/ai/tools/ai_file_diff_open_flow.h"

#include "infra/file_system/safe_join.h"
#include "services/project/diff_baseline_helper.h"
#include "kernels/diff/text_diff_helper.h"
#include "services/ai/tools/ai_cursor_file_diff_helper.h"
#include "services/project/project_workspace_helper.h"

#include <QDebug>
#include <QDir>

namespace {

bool usable(const std::optional<QString>& text)
{
    return AiCursorFileDiffHelper::isUsableBaseline(text);
}

int changedLines(const QString& newText, const QString& oldText)
{
    return AiCursorFileDiffHelper::changedLineCount(newText, oldText);
}

bool showsChange(const AiFileDiffActivity& card)
{
    return card.additions > 0 || card.deletions > 0 || card.isNewFile || !card.previewLines.isEmpty()
           || (card.diffString && !card.diffString->isEmpty());
}

int splitLineCount(const QString& text)
{
    return int(text.split(u'\n').size());
}

} // namespace

bool AiFileDiffOpenFlow::isSafeProjectPath(const QString& path) const
{
    if (path.trimmed().isEmpty())
        return false;
    if (const std::optional<QString> folder = m_n.editor.projectFolder())
        return safeJoin(*folder, path).has_value();
    QString normalized = path;
    normalized.replace(u'\\', u'/');
    if (QDir::isAbsolutePath(normalized) || normalized.startsWith(u'/') || normalized.contains(u':'))
        return false;
    return !normalized.split(u'/').contains(QStringLiteral(".."));
}

QString AiFileDiffOpenFlow::projectPath(const QString& cardPath) const
{
    const std::optional<QString> folder = m_n.editor.projectFolder();
    if (!folder)
        return cardPath;
    QString path = m_n.editor.resolveEditorRelativePath(cardPath);
    const std::optional<QString> text = ProjectWorkspaceHelper::readFileSync(*folder, path);
    if (!text || text->isEmpty()) {
        if (const std::optional<QString> found = AiCursorFileDiffHelper::recoverRelativePathFromDisk(cardPath, *folder))
            path = *found;
    }
    return path;
}

void AiFileDiffOpenFlow::clearReviewState(const QString& path)
{
    m_n.reviews.clearDiffReview(path);
    m_n.reviews.clearAiDiffReviewDisplayPair(path);
    m_n.reviews.clearOpenFileContentSeed(path);
}

void AiFileDiffOpenFlow::openDeletedFileReview(const QString& path, const QString& text, int lineCount)
{
    m_n.reviews.seedOpenFileContent(text, path);
    m_n.reviews.setAiDiffBaseline(QString(), path);
    m_n.reviews.setAiDiffReviewDisplayPair(lineCount, text, QString(), path);
    m_n.reviews.openDiffReview(path);
}

AiFileTextMap AiFileDiffOpenFlow::overlaidBaselines()
{
    AiFileTextMap baselines = m_n.reviews.aiDiffBaselinesSnapshot();
    AiCursorFileDiffHelper::overlayTexts(baselines, m_n.sources.streamBaselinesForDisplay());
    AiCursorFileDiffHelper::overlayTexts(baselines, m_n.sources.userBaselinesForPendingTurn());
    AiCursorFileDiffHelper::overlayTexts(baselines, m_n.sources.storedChatFileBaselines());
    return baselines;
}

std::optional<QString> AiFileDiffOpenFlow::preferredNewText(const AiFileDiffActivity& card,
                                                            const std::optional<QString>& diskText,
                                                            const QString& path, const QString& oldText)
{
    const int expected = card.additions + card.deletions;
    const QString content = card.newContent.value_or(QString());
    if (DiffBaselineHelper::isUsableBaselineText(oldText) && expected > 0 && !content.isEmpty()) {
        const int changed = changedLines(content, oldText);
        if (changed > 0 && changed <= expected + 4)
            return content;
        if (diskText && !diskText->isEmpty() && changedLines(*diskText, oldText) > expected + 12
            && changed <= expected + 4)
            return content;
    }
    std::optional<QString> longest;
    for (const QString& candidate : {content, m_n.sources.contentForPath(path), diskText.value_or(QString())}) {
        if (!candidate.isEmpty() && (!longest || candidate.size() > longest->size()))
            longest = candidate;
    }
    return longest;
}

void AiFileDiffOpenFlow::openCard(const AiFileDiffActivity& current)
{
    AiFileDiffActivity card = current;
    QString path = projectPath(card.path);
    if (!isSafeProjectPath(path)) {
        qWarning().noquote() << QStringLiteral("AiFileDiffOpenFlow.openCard: refused a path outside the project: ") + path;
        return;
    }
    m_n.editor.revealPathInExplorer(path);
    const std::optional<QString> folder = m_n.editor.projectFolder();
    const bool exists = folder && ProjectWorkspaceHelper::projectRelativeFileExists(*folder, path);

    if (!exists) {
        clearReviewState(path);
        if (folder) {
            if (const std::optional<QString> found = AiCursorFileDiffHelper::recoverRelativePathFromDisk(card.path, *folder))
                path = *found;
            if (ProjectWorkspaceHelper::projectRelativeFileExists(*folder, path)) {
                m_n.editor.openFileInEditor(path);
                return;
            }
        }
        const QString text = preferredNewText(card, std::nullopt, path, QString()).value_or(QString());
        if (text.isEmpty()) {
            m_n.editor.openFileInEditor(path);
            return;
        }
        const int count = card.additions + card.deletions;
        openDeletedFileReview(path, text, count >= 1 ? count : AiCursorFileDiffHelper::lineCount(text));
        return;
    }

    const QString diskText = ProjectWorkspaceHelper::readFileSync(*folder, path).value_or(QString());
    const std::optional<QString> projectId = m_n.sources.selectedProjectId();
    const bool reviewWanted = !projectId || m_n.sources.pathHasPendingSaveDiff(path, *projectId)
                              || m_n.reviews.hasPendingAiDiffReview(path);
    if (!reviewWanted || !(showsChange(card) || m_n.reviews.hasPendingAiDiffReview(path))) {
        clearReviewState(path);
        m_n.editor.openFileInEditor(path);
        return;
    }

    AiFileTextMap baselines = overlaidBaselines();
    if (!usable(card.oldContent) || !AiCursorFileDiffHelper::hasUsefulPreview(card) || card.newContent.value_or(QString()).isEmpty()) {
        AiFileDiffActivity copy = card;
        copy.path = path;
        card = AiCursorFileDiffHelper::enrichFromWorkspace(copy, true, baselines, folder);
    }
    const int total = card.additions + card.deletions;
    const QString assistantText = m_n.sources.contentForPath(path);
    const QString synced = m_n.editor.syncedCleanContentForPath(path).value_or(QString());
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
    if (const std::optional<QString> reviewBaseline = m_n.reviews.aiDiffBaselineForPath(path))
        oldText = *reviewBaseline;
    else if (usable(card.oldContent))
        oldText = *card.oldContent;
    else if (usable(known))
        oldText = *known;
    else if (card.oldContent)
        oldText = *card.oldContent;
    else
        oldText = synced;
    QString newText = !diskText.isEmpty() ? diskText
                      : !assistantText.isEmpty() ? assistantText
                                                 : card.newContent.value_or(QString());

    const auto [repairedNew, repairedOld] = AiCursorFileDiffHelper::repairInflatedReviewPair(
        card, baselines, folder, newText, oldText, path, synced.isEmpty() ? std::nullopt : std::optional(synced));
    newText = repairedNew;
    oldText = repairedOld;
    if (newText.isEmpty())
        newText = preferredNewText(card, diskText, path, oldText).value_or(diskText);
    if (card.isNewFile && card.deletions == 0 && !newText.isEmpty() && !DiffBaselineHelper::isUsableBaselineText(oldText)
        && !DiffBaselineHelper::isUsableBaselineText(synced))
        oldText.clear();

    TextDiffResult diff = TextDiffHelper::instance().computeFull(newText, oldText);
    if (diff.additions() == 0 && diff.deletions() == 0 && total > 0 && card.deletions == 0 && !newText.isEmpty()) {
        if (DiffBaselineHelper::isUsableBaselineText(synced) && synced != newText) {
            diff = TextDiffHelper::instance().computeFull(newText, synced);
            oldText = synced;
        } else if (card.isNewFile) {
            diff = TextDiffHelper::instance().computeFull(newText, QString());
            oldText.clear();
        }
    }

    if (diff.additions() > 0 || diff.deletions() > 0 || oldText != newText) {
        m_n.reviews.setAiDiffBaseline(oldText, path);
        m_n.reviews.clearOpenFileContentSeed(path);
        const std::optional<QString> edited = m_n.editor.editedContentForPath(path);
        if (edited && (*edited == newText || *edited == newText.trimmed()))
            m_n.editor.clearPendingDiskSave(path, diskText);
        if (!newText.isEmpty()) {
            const int changed = diff.additions() + diff.deletions();
            m_n.reviews.setAiDiffReviewDisplayPair(changed > 0 ? changed : total, newText, oldText, path);
        }
        m_n.reviews.openDiffReview(path);
        return;
    }
    m_n.reviews.dismissAiDiff(path);
    clearReviewState(path);
    m_n.editor.openFileInEditor(path);
}

void AiFileDiffOpenFlow::openEditedFile(const QString& editedPath)
{
    const QString path = m_n.editor.resolveEditorRelativePath(editedPath);
    if (!isSafeProjectPath(path)) {
        qWarning().noquote() << QStringLiteral("AiFileDiffOpenFlow.openEditedFile: refused a path outside the project: ") + path;
        return;
    }
    m_n.editor.revealPathInExplorer(path);
    const std::optional<QString> folder = m_n.editor.projectFolder();
    if (!folder || !ProjectWorkspaceHelper::projectRelativeFileExists(*folder, path)) {
        const QString text = m_n.sources.contentForPath(path);
        if (!text.isEmpty()) {
            openDeletedFileReview(path, text, splitLineCount(text));
            return;
        }
    }
    m_n.editor.openFileInEditor(path);
}
