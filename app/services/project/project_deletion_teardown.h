#pragma once
// Letting go of a project that is open in the editor before it is deleted:
// the running assistant turn is aborted and waited for, the sessions, the
// editor, the skills, the remote watch and the language services are stopped,
// preview builds are stopped and waited for, and the project is cleared. The
// steps that are not waited for start one after the other.

#include <QCoro/QCoroTask>

#include <QString>

#include <optional>

class OpenProjectTeardown {
public:
    virtual ~OpenProjectTeardown() = default;
    virtual std::optional<QString> selectedProjectId() = 0;
    virtual QCoro::Task<void> abortActiveTurnForWorkspaceLeave() = 0;
    virtual QCoro::Task<void> stopEditorLockSession() = 0;
    virtual QCoro::Task<void> stopPresenceSession() = 0;
    virtual void clearUncleanEditorSession(const QString& projectId) = 0;
    virtual void resetCursorWorkspace() = 0;
    virtual QCoro::Task<void> resetEditorState() = 0;
    virtual void clearSkillsForClosedProject() = 0;
    virtual void stopWatchingRemoteChanges() = 0;
    virtual QCoro::Task<void> detachEditorLanguage() = 0;
    virtual QCoro::Task<void> stopAllPreviewBuilds() = 0;
    virtual void resetChatSessionState() = 0;
    virtual void clearProject() = 0;
};

namespace ProjectDeletionTeardown {

// Only when `projectId` is the selected project. A step's failure is printed
// and the next step runs.
QCoro::Task<void> tearDownDeletingProject(OpenProjectTeardown& open, QString projectId);

} // namespace ProjectDeletionTeardown
