/*
 * Declares the two adapters through which the end of a turn reaches the application: one for the
 * workspace and one for billing. Both keep plain references to what they are given, so those
 * objects must outlive them.
 */
#pragma once
// The end of a turn over the application's neighbours: the agent service,
// the IDE session, source control and the billing piece.

#include "controller/ai_assistant_controller/turn/ai_turn_finish_neighbours.h"

class AiAssistantBilling;
class AiProjectFilesWorkspace;

class AppTurnFinishWorkspace final : public AiTurnFinishWorkspace {
public:
    // The project files are needed for persistFileToDisk alone; the other methods find their
    // controllers through the application container.
    explicit AppTurnFinishWorkspace(AiProjectFilesWorkspace& files) : m_files(files) {}
    QCoro::Task<QStringList> scrubProjectArtifacts(QString projectRoot) override;
    QCoro::Task<void> refreshWorkspaceUi(QString projectRoot) override;
    QCoro::Task<QStringList> removeLegacyLayoutMistakes(QString projectRoot, QStringList turnPaths) override;
    void notifyProjectTreeChanged(const QStringList& paths) override;
    void refreshSourceControl() override;
    bool hasNotedLocalChanges(const QString& projectId) override;
    bool cloudAutoSaveEnabled() override;
    void flushPendingDiskRevisionNotify() override;
    std::optional<QString> openEditorFilePath() override;
    // The file is taken by value because the write is a coroutine and may outlast the caller's own
    // copy.
    QCoro::Task<bool> persistFileToDisk(FileModel file, QString projectId) override;

private:
    AiProjectFilesWorkspace& m_files;
};

class AppTurnFinishBilling final : public AiTurnFinishBilling {
public:
    explicit AppTurnFinishBilling(AiAssistantBilling& billing) : m_billing(billing) {}
    QCoro::Task<void> flushActiveLegBilling(QString chatId) override;
    void clearPendingTurnBilling(AiActiveTurnSession& session) override;

private:
    AiAssistantBilling& m_billing;
};
