/*
 * Supplies a verify call with the project type, the edited paths and the current file texts of the
 * assistant's session. For the overrides, pending editor saves are flushed and the files reloaded
 * before the texts are collected, so the order of those steps matters. A single path is looked up
 * in the editor first, then in the assistant's files, then on disk.
 */
#include "controller/ai_assistant_controller/start/ai_verify_session_of_assistant.h"

#include "controller/ai_assistant_controller/context/ai_assistant_project_files.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "model/project/project_model.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "infra/error/error_text.h"
#include "infra/file_system/safe_join.h"
#include "services/ai/tools/ai_edit_baseline_paths.h"
#include "services/project/project_workspace_helper.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <exception>

namespace {

ControllerIdeSession& ideSession()
{
    return appContainer().read(ideSessionController);
}

} // namespace

// A type id made of blanks counts as none; any other is returned untrimmed.
std::optional<QString> AiVerifySessionOfAssistant::selectedProjectTypeId() const
{
    const std::optional<ProjectModel> project = m_host.selectedProject();
    if (!project || project->typeId.trimmed().isEmpty())
        return std::nullopt;
    return project->typeId;
}

// Without an active turn the files are asked with an empty chat id.
QStringList AiVerifySessionOfAssistant::editedFilePathsOfActiveChat() const
{
    const std::optional<QString> chatId = m_turns.activeTurnChatId();
    return m_files.editedFilePathsForChat(chatId.value_or(QString()));
}

QCoro::Task<QMap<QString, QString>> AiVerifySessionOfAssistant::contentOverridesForVerify()
{
    try {
        ControllerIdeSession& session = ideSession();
        auto flushing = session.flushPendingDiskSaves();
        co_await flushing;
        // When the disk is the source of truth, the write is announced and the pending notice
        // flushed before the reload, so the models are read after the saves above.
        if (session.diskSourceOfTruth()) {
            session.notifyLocalDiskWrite();
            session.flushPendingDiskRevisionNotify();
            auto reloading = m_files.reloadDiskFileModels(false);
            co_await reloading;
        }
    } catch (const std::exception& error) {
        // A failed flush or reload does not fail the verify call: the overrides are then built
        // from the files as they stand in memory.
        qWarning().noquote() << QStringLiteral("ControllerAiAssistant._contentOverridesForVerify: ") + ErrorText::of(error);
    }
    co_return liveSessionContentOverrides();
}

QMap<QString, QString> AiVerifySessionOfAssistant::liveSessionContentOverrides() const
{
    QMap<QString, QString> overrides;
    AiAssistantProjectFiles& files = m_files;
    for (const FileModel& file : files.files()) {
        const QString path = AiEditBaselinePaths::normalize(file.path);
        if (!path.isEmpty() && ProjectWorkspaceHelper::isEditableTextPath(path))
            overrides.insert(path, file.content);
    }
    // This pass comes second because insert replaces an entry with the same key, so a streamed
    // text wins over the file's. An empty text is skipped and leaves the first pass's entry in
    // place.
    if (const AiActiveTurnSession* bound = m_turns.boundTurn())
        for (const QString& applied : bound->streamAppliedFilePaths()) {
            const QString path = AiEditBaselinePaths::normalize(applied);
            const QString content = files.contentForPath(applied);
            if (!path.isEmpty() && !content.isEmpty())
                overrides.insert(path, content);
        }
    return overrides;
}

std::optional<QString> AiVerifySessionOfAssistant::readFileContent(const QString& projectRoot, const QString& path) const
{
    // Only files of the project the call names are read, whatever the path says.
    QString relative = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QDir::isAbsolutePath(relative)) {
        if (!SafeJoin::isInside(projectRoot, relative))
            return std::nullopt;
        // Both sides are made canonical, so a root reached through a symbolic link still gives a
        // plain relative path: with /w/app linking to /data/app, /w/app/lib/a.txt becomes
        // lib/a.txt.
        relative = QDir(QDir(projectRoot).canonicalPath()).relativeFilePath(QFileInfo(relative).canonicalFilePath());
    }
    AiAssistantProjectFiles& files = m_files;
    QStringList known;
    for (const FileModel& file : files.files())
        known.append(file.path);
    const QString resolved = ProjectWorkspaceHelper::resolveProjectRelativePath(relative, known).value_or(relative);
    // Unsaved editor text comes first, even when it is empty, since it is newer than the other two
    // sources.
    if (const std::optional<TextSnapshot> edited = ideSession().editedContentForPath(resolved))
        return edited->toString();
    for (const FileModel& file : files.effectiveFileModels())
        if (file.path == resolved)
            return file.content;
    // Without a root there is no place on disk to read from.
    if (projectRoot.trimmed().isEmpty())
        return std::nullopt;
    return ProjectWorkspaceHelper::readFileSync(projectRoot, resolved);
}
