/*
 * Lookups read text maps keyed by path that the test fills, and the maps are independent of one
 * another. The review calls share one of them: setting a baseline makes the path pending and puts
 * it in the snapshot, and dismissing it undoes both. Opening, revealing, seeding and clearing
 * leave a line in the log and change nothing else. FakeEditedFilesSource stands apart, with its
 * own list of paths and a signal for when that list is replaced.
 */
#pragma once
// Fakes of the neighbours of the assistant's file-change cards and edited-files
// list: one object plays the editor, the reviews, the sources and the palette
// over a temporary project folder, and records every call that changes
// something as one line ("openDiffReview lib/a.dart") in `calls`.

#include "services/ai/tools/ai_file_diff_neighbours.h"
#include "widgets/preview/audio_helper.h"
#include "widgets/project_editor_view/ai_assistant/ai_conversation_edited_files_widget.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_file_diff_app_signals.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_file_diff_cards.h"

#include <QStringList>

#include <functional>

#include <optional>

class FakeAiFileDiffWorld final : public AiFileDiffCardSide {
public:
    std::optional<QString> folder;
    // Called when the editor is asked to resolve a path (the start of an open).
    std::function<void()> whileResolving;
    // A path has a pending review exactly while it is a key here, even when its baseline text is
    // empty.
    AiFileTextMap baselines;
    // The chat's stored baselines (the finished turns' messages).
    AiFileTextMap storedBaselines;
    AiFileTextMap synced;
    AiFileTextMap assistantTexts;
    AiFileTextMap committed;
    std::optional<QString> projectId = QStringLiteral("p1");
    QStringList pendingSavePaths;
    QStringList calls;
    // Counts every repairStoredBaseline call, including those answered from the stored text
    // without a look at committed.
    int committedReads = 0;
    // The cards' sound previews.
    AudioHelper sounds;
    // What a card that follows the application listens to; tests emit it.
    AiFileDiffAppSignals appChanges;

    CodeEditorThemePalette palette = CodeEditorThemes::byId(CodeEditorThemeId::orvane);

    // All three roles refer to this object, so it must outlive whatever holds the result.
    AiFileDiffNeighbours neighbours() { return {*this, *this, *this}; }
    CodeEditorThemePalette codeEditorPalette() const override { return palette; }
    AudioHelper& soundPreviews() override { return sounds; }
    AiFileDiffAppSignals& appSignals() override { return appChanges; }
    // The calls whose first word is `name`.
    QStringList callsNamed(const QString& name) const
    {
        QStringList out;
        for (const QString& call : calls)
            if (call.section(u' ', 0, 0) == name)
                out.append(call);
        return out;
    }

    // --- editor
    std::optional<QString> projectFolder() const override { return folder; }
    QString resolveEditorRelativePath(const QString& path) const override
    {
        // Runs before the folder is read, so a hook that changes folder or the maps affects the
        // rest of the same open.
        if (whileResolving)
            whileResolving();
        // The slash belongs to the prefix: with folder "/p", "/p/lib/a.dart" becomes "lib/a.dart",
        // while "/p2/a.dart" and "/p" itself come back unchanged. The extra 1 drops that slash.
        if (folder && path.startsWith(*folder + u'/'))
            return path.sliced(folder->size() + 1);
        return path;
    }
    // Logged under the short word "reveal", which is the name to give callsNamed().
    void revealPathInExplorer(const QString& path) override { calls.append(QStringLiteral("reveal ") + path); }
    void openFileInEditor(const QString& path) override { calls.append(QStringLiteral("openFileInEditor ") + path); }
    std::optional<QString> syncedCleanContentForPath(const QString& path) const override
    {
        // A key with empty text means a file synced as empty, which must not be mistaken for a
        // file with no synced content.
        if (!synced.contains(path))
            return std::nullopt;
        return synced.value(path);
    }
    std::optional<QString> editedContentForPath(const QString&) const override { return std::nullopt; }
    // The second argument is left out of the log, so a test can check which path was cleared but
    // not the content passed with it.
    void clearPendingDiskSave(const QString& path, const std::optional<QString>&) override
    {
        calls.append(QStringLiteral("clearPendingDiskSave ") + path);
    }

    // --- reviews
    AiFileTextMap aiDiffBaselinesSnapshot() const override { return baselines; }
    std::optional<QString> aiDiffBaselineForPath(const QString& path) const override
    {
        if (!baselines.contains(path))
            return std::nullopt;
        return baselines.value(path);
    }
    bool hasPendingAiDiffReview(const QString& path) const override { return baselines.contains(path); }
    void setAiDiffBaseline(const QString& baseline, const QString& path) override
    {
        // Replaces an earlier baseline for the path, and from here on hasPendingAiDiffReview() is
        // true for it.
        baselines.insert(path, baseline);
        calls.append(QStringLiteral("setAiDiffBaseline %1 [%2]").arg(path, baseline));
    }
    void setAiDiffReviewDisplayPair(int lineCount, const QString& newText, const QString& oldText,
                                    const QString& path) override
    {
        // The path leads here although it is the last parameter: "setAiDiffReviewDisplayPair
        // lib/a.dart 3 [new] [old]". Both texts go in through one arg() call, so a "%4" inside the
        // new text is not taken for a placeholder.
        calls.append(QStringLiteral("setAiDiffReviewDisplayPair %1 %2 [%3] [%4]").arg(path).arg(lineCount).arg(newText, oldText));
    }
    void openDiffReview(const QString& path) override { calls.append(QStringLiteral("openDiffReview ") + path); }
    void seedOpenFileContent(const QString& content, const QString& path) override
    {
        calls.append(QStringLiteral("seedOpenFileContent %1 [%2]").arg(path, content));
    }
    void clearOpenFileContentSeed(const QString& path) override
    {
        calls.append(QStringLiteral("clearOpenFileContentSeed ") + path);
    }
    // The baseline stays, so the path still counts as pending afterwards; dismissAiDiff() is the
    // call that removes it.
    void clearDiffReview(const QString& path) override { calls.append(QStringLiteral("clearDiffReview ") + path); }
    void clearAiDiffReviewDisplayPair(const QString& path) override
    {
        calls.append(QStringLiteral("clearAiDiffReviewDisplayPair ") + path);
    }
    void dismissAiDiff(const QString& path) override
    {
        // A path without a baseline is no error: nothing is removed, but the call is still logged.
        baselines.remove(path);
        calls.append(QStringLiteral("dismissAiDiff ") + path);
    }

    // --- sources
    QString contentForPath(const QString& path) override { return assistantTexts.value(path); }
    AiFileTextMap streamBaselinesForDisplay() override { return {}; }
    AiFileTextMap userBaselinesForPendingTurn() override { return {}; }
    AiFileTextMap storedChatFileBaselines() override { return storedBaselines; }
    std::optional<QString> selectedProjectId() const override { return projectId; }
    bool pathHasPendingSaveDiff(const QString& path, const QString&) const override
    {
        return pendingSavePaths.contains(path);
    }
    QCoro::Task<QString> repairStoredBaseline(QString, QString path, QString stored) override
    {
        ++committedReads;
        // Stored text wins whenever it is not empty. With stored "" and a committed "x" the answer
        // is "x"; with no committed entry the empty text comes back.
        if (!stored.isEmpty())
            co_return stored;
        co_return committed.value(path, stored);
    }
};

class FakeEditedFilesSource final : public AiEditedFilesSource {
public:
    QStringList paths;
    QStringList editedFilePaths() const override { return paths; }
    void set(QStringList next)
    {
        // Assigned before the signal, so a listener that calls editedFilePaths() in its slot gets
        // the new list. The signal also fires when the list is unchanged.
        paths = std::move(next);
        Q_EMIT editedFilesChanged();
    }
};
