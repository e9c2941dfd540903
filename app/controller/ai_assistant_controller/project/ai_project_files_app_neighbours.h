/*
 * Declares an adapter without data members of its own, so one instance serves as well as another.
 */
#pragma once
// The assistant's file copy over the application's IDE session and cloud sync.

#include "controller/ai_assistant_controller/context/ai_project_files_neighbours.h"

class AppProjectFilesWorkspace final : public AiProjectFilesWorkspace {
public:
    // None also for a blank stored path; persistParsedFileToDisk then writes nothing.
    std::optional<QString> diskRoot() const override;
    bool diskSourceOfTruth() const override;
    int diskRevision() const override;
    void suppressDiskWatchForPath(const QString& path) override;
    void notifyLocalDiskWrite(const QString& path) override;
    QHash<QString, QString> aiDiffBaselines() const override;
    void dismissAiDiff(const QString& path) override;
    void noteLocalPathChanged(const QString& path, const QString& projectId) override;
};
