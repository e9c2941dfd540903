#pragma once
// The composer menu's source as the application has it: the open project
// and workbench session, the signed-in user's history, the member projects
// in the cloud and the project sync's composer prefetch, over the editor
// screen's controllers.

#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_slash_menu_source.h"

#include <memory>

class EditorControllers;

class AiComposerSlashMenuSourceApp final : public AiComposerSlashMenuSource {
public:
    explicit AiComposerSlashMenuSourceApp(std::shared_ptr<EditorControllers> controllers);

    AiComposerSlashCatalogInputs projectInputs() const override;
    QList<ProjectModel> dashboardProjects() const override;
    QStringList pinnedProjectIds() const override;
    void togglePinnedProject(const QString& projectId) override;
    std::optional<QString> signedInUserId() const override;
    QCoro::Task<QList<ProjectModel>> fetchProjectsByIds(QString userId, QStringList ids) override;
    QCoro::Task<QList<ProjectModel>> searchProjectsByName(QString userId, QString prefix) override;
    QCoro::Task<QHash<QString, QString>> resolveRoots(std::optional<QString> currentProjectId, QString userId,
                                                      QList<ProjectModel> projects) override;
    QCoro::Task<QHash<QString, QStringList>> listPaths(QHash<QString, QString> roots) override;
    bool isSupportedProjectRoot(const QString& root) const override;
    QCoro::Task<void> prefetchProject(ProjectModel project) override;
    void watch(QObject* receiver, std::function<void()> onChange) override;

private:
    std::shared_ptr<EditorControllers> m_controllers;
};
