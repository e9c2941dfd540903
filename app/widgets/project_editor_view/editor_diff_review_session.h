#pragma once
// What the editor's change review needs of the rest of the application: the
// workbench's reviews, unsaved texts and saves, the assistant's texts, the
// project's pending saves and git status, the editor palette and the
// "Discard manual edits?" question. The application's form reads the
// controllers (editor_diff_review_app_session.cpp); tests give a fake that
// writes to a temporary folder.

#include "services/ide/code_editor_theme_palette.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;
class QWidget;

struct EditorDiffReviewDisplayPair {
    int lineCount = 0;
    QString newText;
    QString baseline;
};

class EditorDiffReviewSession {
public:
    virtual ~EditorDiffReviewSession() = default;

    // --- project -----------------------------------------------------------
    virtual std::optional<QString> projectFolder() const = 0;
    virtual std::optional<QString> projectId() const = 0;
    virtual bool pathHasPendingSaveDiff(const QString& path, const QString& projectId) const = 0;
    virtual void refreshGitStatus() = 0;

    // --- the workbench's reviews ---------------------------------------------
    virtual std::optional<QString> aiDiffBaselineForPath(const QString& path) const = 0;
    virtual bool hasPendingAiDiffReview(const QString& path) const = 0;
    // The paths with a baseline, in the workbench's order.
    virtual QStringList aiDiffBaselinePaths() const = 0;
    virtual void setAiDiffBaseline(const QString& baseline, const QString& path) = 0;
    virtual std::optional<EditorDiffReviewDisplayPair> displayPairForPath(const QString& path) const = 0;
    virtual void clearAiDiffReviewDisplayPair(const QString& path) = 0;
    virtual void dismissAiDiff(const QString& path) = 0;
    virtual bool isDiffReviewOpen(const QString& path) const = 0;
    virtual void clearDiffReview(const QString& path) = 0;
    virtual void clearAllDiffReviews() = 0;
    // Whether the assistant's turn created the file (it did not exist before).
    virtual bool createdByTurn(const QString& path) const = 0;

    // --- the workbench's editor and saves ---------------------------------------
    virtual void openFileInEditor(const QString& path) = 0;
    virtual void closeFile(const QString& path) = 0;
    virtual std::optional<QString> syncedCleanContentForPath(const QString& path) const = 0;
    virtual std::optional<QString> editedContentForPath(const QString& path) const = 0;
    virtual std::optional<QString> readFile(const QString& path) const = 0;
    // Gives the text to the workbench as the path's unsaved edit and schedules
    // its save to the project folder.
    virtual void saveEditedText(const QString& path, const QString& text) = 0;
    virtual QCoro::Task<void> flushPendingDiskSaves() = 0;
    virtual void clearPendingDiskSave(const QString& path, const QString& restoredContent) = 0;
    virtual void suppressDiskWatchForPath(const QString& path) = 0;
    // Writes the file (creating it when missing; an empty text may overwrite).
    virtual QCoro::Task<bool> writeFile(QString path, QString text) = 0;
    // Removes a regular file inside the project folder.
    virtual QCoro::Task<bool> deleteFile(QString path) = 0;
    virtual void markPathWrittenToDisk(const QString& path, const QString& writtenContent) = 0;
    virtual void notifyLocalDiskWrite(const QString& path) = 0;
    virtual void invalidateDiskReadCache() = 0;
    virtual int diskRevision() const = 0;
    virtual int contentRevision() const = 0;

    // --- the assistant -------------------------------------------------------
    // The assistant's text of the path; empty when none.
    virtual QString assistantContentForPath(const QString& path) const = 0;
    virtual bool turnStreaming() const = 0;
    virtual void updateFileContentLocal(const QString& path, const QString& text) = 0;

    // --- view --------------------------------------------------------------
    virtual CodeEditorThemePalette palette() const = 0;
    // Calls `changed` from `context` whenever a watched value may have changed.
    virtual void watch(QObject* context, std::function<void()> changed) = 0;
    // "Discard manual edits?": true when the user answers "Reject changes".
    virtual QCoro::Task<bool> confirmDiscardManualEdits(QWidget* context, QString path) = 0;
};
