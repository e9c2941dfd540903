#pragma once
// The application's edit baseline sources: the workbench session of the
// editor screen (as it registers itself, ai_baseline_workbench.h), the disk,
// and the assistant's in-memory project files with their user-message
// baseline writes, and the cached committed texts (the container's
// GitDiffBaselineHelper).

#include "controller/ai_assistant_controller/context/ai_edit_baseline_sources.h"

class AiAssistantProjectFiles;

class ApplicationEditBaselineSources final : public AiEditBaselineSources {
public:
    std::optional<QString> projectRoot() override;
    FileBaselines reviewBaselines() override;
    std::optional<QString> syncedCleanContent(const QString& path) override;
    // The in-memory files; until they are set, no file is held.
    void setProjectFiles(AiAssistantProjectFiles* files) { m_files = files; }
    QString contentForPath(const QString& path) override;
    QStringList projectFilePaths() override;
    std::optional<QString> diskText(const QString& root, const QString& path) override;
    std::optional<QString> gitHeadText(const QString& root, const QString& path) override;
    QCoro::Task<void> persistUserMessageFileBaselines(QString messageId, FileBaselines baselines) override;

private:
    AiAssistantProjectFiles* m_files = nullptr;
};
