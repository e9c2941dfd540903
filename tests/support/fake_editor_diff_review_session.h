#pragma once
// A workbench for the editor's change review: baselines, display pairs, open
// reviews and unsaved texts in memory, files in a temporary project folder
// (writes and deletes go to disk at once), and a scripted answer to the
// "Discard manual edits?" question. It records what the review called.

#include "services/project/project_workspace_helper.h"
#include "widgets/project_editor_view/editor_diff_review_session.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

class FakeEditorDiffReviewSession final : public EditorDiffReviewSession {
public:
    explicit FakeEditorDiffReviewSession(QString folder) : folder(std::move(folder)) {}

    // --- state the test sets or reads ---
    QString folder;
    std::optional<QString> id = QStringLiteral("p-review");
    QSet<QString> pendingSaveDiffs;
    QMap<QString, QString> baselines;
    QHash<QString, EditorDiffReviewDisplayPair> pairs;
    QSet<QString> open;
    QSet<QString> created;
    QHash<QString, QString> edited;
    QHash<QString, QString> clean;
    QHash<QString, QString> assistant;
    bool streaming = false;
    int revision = 0;
    std::optional<bool> answer; // none: the question is left open
    QStringList asked;
    QStringList calls;

    QString disk(const QString& path) const { return ProjectWorkspaceHelper::readFileSync(folder, path).value_or("<none>"); }
    bool exists(const QString& path) const { return ProjectWorkspaceHelper::readFileSync(folder, path).has_value(); }
    void put(const QString& path, const QString& text)
    {
        ProjectWorkspaceHelper::writeFileSync(folder, path, text, true, true);
    }
    void notify()
    {
        ++revision;
        for (auto& [context, changed] : m_watchers)
            if (context)
                changed();
    }

    // --- the interface ---
    std::optional<QString> projectFolder() const override { return folder; }
    std::optional<QString> projectId() const override { return id; }
    bool pathHasPendingSaveDiff(const QString& path, const QString&) const override
    {
        return pendingSaveDiffs.contains(path);
    }
    void refreshGitStatus() override { calls << QStringLiteral("refreshGit"); }
    std::optional<QString> aiDiffBaselineForPath(const QString& path) const override
    {
        if (!baselines.contains(path))
            return std::nullopt;
        return baselines.value(path);
    }
    bool hasPendingAiDiffReview(const QString& path) const override { return baselines.contains(path); }
    QStringList aiDiffBaselinePaths() const override { return baselines.keys(); }
    void setAiDiffBaseline(const QString& baseline, const QString& path) override { baselines.insert(path, baseline); }
    std::optional<EditorDiffReviewDisplayPair> displayPairForPath(const QString& path) const override
    {
        if (!pairs.contains(path))
            return std::nullopt;
        return pairs.value(path);
    }
    void clearAiDiffReviewDisplayPair(const QString& path) override { pairs.remove(path); }
    void dismissAiDiff(const QString& path) override
    {
        baselines.remove(path);
        pairs.remove(path);
        calls << QStringLiteral("dismiss ") + path;
    }
    bool isDiffReviewOpen(const QString& path) const override { return open.contains(path); }
    void clearDiffReview(const QString& path) override
    {
        open.remove(path);
        calls << QStringLiteral("clearReview ") + path;
    }
    void clearAllDiffReviews() override
    {
        open.clear();
        calls << QStringLiteral("clearAllReviews");
    }
    bool createdByTurn(const QString& path) const override { return created.contains(path); }
    void openFileInEditor(const QString& path) override { calls << QStringLiteral("openFile ") + path; }
    void closeFile(const QString& path) override { calls << QStringLiteral("closeFile ") + path; }
    std::optional<QString> syncedCleanContentForPath(const QString& path) const override
    {
        if (!clean.contains(path))
            return std::nullopt;
        return clean.value(path);
    }
    std::optional<QString> editedContentForPath(const QString& path) const override
    {
        if (!edited.contains(path))
            return std::nullopt;
        return edited.value(path);
    }
    std::optional<QString> readFile(const QString& path) const override
    {
        return ProjectWorkspaceHelper::readFileSync(folder, path);
    }
    void saveEditedText(const QString& path, const QString& text) override
    {
        edited.insert(path, text);
        ProjectWorkspaceHelper::writeTextFileUnlessDestructiveSync(folder, path, text, true, true);
        calls << QStringLiteral("save ") + path;
    }
    QCoro::Task<void> flushPendingDiskSaves() override
    {
        calls << QStringLiteral("flush");
        co_return;
    }
    void clearPendingDiskSave(const QString& path, const QString&) override { edited.remove(path); }
    void suppressDiskWatchForPath(const QString&) override {}
    QCoro::Task<bool> writeFile(QString path, QString text) override
    {
        calls << QStringLiteral("write ") + path;
        co_return ProjectWorkspaceHelper::writeTextFileUnlessDestructiveSync(folder, path, text, true, true);
    }
    QCoro::Task<bool> deleteFile(QString path) override
    {
        calls << QStringLiteral("delete ") + path;
        const std::optional<QString> absolute = ProjectWorkspaceHelper::absoluteFilePath(folder, path);
        co_return absolute && QFile::remove(*absolute);
    }
    void markPathWrittenToDisk(const QString&, const QString&) override {}
    void notifyLocalDiskWrite(const QString&) override {}
    void invalidateDiskReadCache() override {}
    int diskRevision() const override { return revision; }
    int contentRevision() const override { return 0; }
    QString assistantContentForPath(const QString& path) const override { return assistant.value(path); }
    bool turnStreaming() const override { return streaming; }
    void updateFileContentLocal(const QString& path, const QString& text) override { assistant.insert(path, text); }
    CodeEditorThemePalette palette() const override { return CodeEditorThemes::byId(CodeEditorThemeId::orvane); }
    void watch(QObject* context, std::function<void()> changed) override
    {
        m_watchers.append({QPointer<QObject>(context), std::move(changed)});
    }
    QCoro::Task<bool> confirmDiscardManualEdits(QWidget*, QString path) override
    {
        asked << path;
        co_return answer.value_or(false);
    }

private:
    QList<std::pair<QPointer<QObject>, std::function<void()>>> m_watchers;
};
