#pragma once
// What the composer's "/" and "@" menu reads and asks of the application:
// the open project's state for the catalog, the user's pins, the cloud's
// member projects, other projects' folders and files, and the background
// download of a project not yet on disk.

#include "model/project/project_model.h"
#include "services/ai/composer/ai_composer_slash_catalog.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;

class AiComposerSlashMenuSource {
public:
    virtual ~AiComposerSlashMenuSource() = default;

    // The catalog's inputs of the open project (no projects, query or trigger set).
    virtual AiComposerSlashCatalogInputs projectInputs() const = 0;
    // The dashboard's projects (the bar's quick list offers them).
    virtual QList<ProjectModel> dashboardProjects() const = 0;
    virtual QStringList pinnedProjectIds() const = 0;
    virtual void togglePinnedProject(const QString& projectId) = 0;
    virtual std::optional<QString> signedInUserId() const = 0;

    virtual QCoro::Task<QList<ProjectModel>> fetchProjectsByIds(QString userId, QStringList ids) = 0;
    // The user's projects whose lower-cased name contains the prefix.
    virtual QCoro::Task<QList<ProjectModel>> searchProjectsByName(QString userId, QString prefix) = 0;
    // Project id to local folder.
    virtual QCoro::Task<QHash<QString, QString>> resolveRoots(std::optional<QString> currentProjectId,
                                                              QString userId, QList<ProjectModel> projects) = 0;
    // Project id to relative paths (at most 200 each).
    virtual QCoro::Task<QHash<QString, QStringList>> listPaths(QHash<QString, QString> roots) = 0;
    virtual bool isSupportedProjectRoot(const QString& root) const = 0;
    // Prepares a project's local copy in the background.
    virtual QCoro::Task<void> prefetchProject(ProjectModel project) = 0;
    // Runs `onChange` when the open project or its files change while `receiver` lives.
    virtual void watch(QObject* receiver, std::function<void()> onChange) = 0;

protected:
    AiComposerSlashMenuSource() = default;
    AiComposerSlashMenuSource(const AiComposerSlashMenuSource&) = default;
    AiComposerSlashMenuSource& operator=(const AiComposerSlashMenuSource&) = default;
};
