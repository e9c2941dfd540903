#pragma once
// The application's edit baseline sources: the workbench session of the
// editor screen (as it registers itself, ai_baseline_workbench.h) and the disk; the in-memory files, git HEAD and the user
// message's document write are least forms for now (ai_baseline_file_store_least.h,
// ai_git_head_text_least.h, ai_user_message_baseline_writer_least.h).

#include "controller/ai_assistant_controller/ai_baseline_file_store_least.h"
#include "controller/ai_assistant_controller/ai_edit_baseline_sources.h"
#include "controller/ai_assistant_controller/ai_git_head_text_least.h"
#include "controller/ai_assistant_controller/ai_user_message_baseline_writer_least.h"

class ApplicationEditBaselineSources final : public AiEditBaselineSources {
public:
    std::optional<QString> projectRoot() override;
    FileBaselines reviewBaselines() override;
    std::optional<QString> syncedCleanContent(const QString& path) override;
    QString contentForPath(const QString& path) override { return m_files.contentForPath(path); }
    QStringList projectFilePaths() override { return m_files.projectFilePaths(); }
    std::optional<QString> diskText(const QString& root, const QString& path) override;
    std::optional<QString> gitHeadText(const QString& root, const QString& path) override
    {
        return m_git.headText(root, path);
    }
    QCoro::Task<void> persistUserMessageFileBaselines(QString messageId, FileBaselines baselines) override
    {
        return m_userMessages.persist(std::move(messageId), std::move(baselines));
    }

private:
    AiBaselineFileStoreLeast m_files;
    AiGitHeadTextLeast m_git;
    AiUserMessageBaselineWriterLeast m_userMessages;
};
