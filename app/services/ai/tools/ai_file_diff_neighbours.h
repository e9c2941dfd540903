#pragma once
// What the assistant's file-change cards and the chat's edited-files list need
// of the rest of the application, one small interface per neighbour:
// - AiFileDiffEditor: the IDE workbench's editor side (project folder, paths,
//   tabs, unsaved text);
// - AiFileDiffReviews: the workbench's change reviews (baselines, display
//   pairs, content seeds);
// - AiFileDiffSources: the assistant's texts and baselines, the selected
//   project's pending saves and the committed text of a file.
// The application's implementations read the controllers
// (view/project_editor_view/ai_file_diff_app_neighbours.cpp);
// tests give fakes (tests/support/ai_file_diff_fakes.h).

#include "model/ai/ai_activity_item.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class AiFileDiffEditor {
public:
    virtual ~AiFileDiffEditor() = default;
    // Trimmed; none when the IDE has no project folder.
    virtual std::optional<QString> projectFolder() const = 0;
    virtual QString resolveEditorRelativePath(const QString& path) const = 0;
    virtual void revealPathInExplorer(const QString& path) = 0;
    virtual void openFileInEditor(const QString& path) = 0;
    virtual std::optional<QString> syncedCleanContentForPath(const QString& path) const = 0;
    virtual std::optional<QString> editedContentForPath(const QString& path) const = 0;
    virtual void clearPendingDiskSave(const QString& path, const std::optional<QString>& restoredContent) = 0;
};

class AiFileDiffReviews {
public:
    virtual ~AiFileDiffReviews() = default;
    virtual AiFileTextMap aiDiffBaselinesSnapshot() const = 0;
    virtual std::optional<QString> aiDiffBaselineForPath(const QString& path) const = 0;
    virtual bool hasPendingAiDiffReview(const QString& path) const = 0;
    virtual void setAiDiffBaseline(const QString& baseline, const QString& path) = 0;
    virtual void setAiDiffReviewDisplayPair(int lineCount, const QString& newText, const QString& oldText,
                                            const QString& path) = 0;
    virtual void openDiffReview(const QString& path) = 0;
    virtual void seedOpenFileContent(const QString& content, const QString& path) = 0;
    virtual void clearOpenFileContentSeed(const QString& path) = 0;
    virtual void clearDiffReview(const QString& path) = 0;
    virtual void clearAiDiffReviewDisplayPair(const QString& path) = 0;
    virtual void dismissAiDiff(const QString& path) = 0;
};

class AiFileDiffSources {
public:
    virtual ~AiFileDiffSources() = default;
    // The assistant's text of the path; empty when none.
    virtual QString contentForPath(const QString& path) = 0;
    virtual AiFileTextMap streamBaselinesForDisplay() = 0;
    virtual AiFileTextMap userBaselinesForPendingTurn() = 0;
    virtual AiFileTextMap storedChatFileBaselines() = 0;
    virtual std::optional<QString> selectedProjectId() const = 0;
    virtual bool pathHasPendingSaveDiff(const QString& path, const QString& projectId) const = 0;
    // `stored` when it is not empty or there is no folder; else the file's
    // committed text when there is one, else `stored`. Never throws.
    virtual QCoro::Task<QString> repairStoredBaseline(QString projectFolder, QString path, QString stored) = 0;
};

struct AiFileDiffNeighbours {
    AiFileDiffEditor& editor;
    AiFileDiffReviews& reviews;
    AiFileDiffSources& sources;
};
