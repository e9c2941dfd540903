#pragma once
// Whether the signed-in user may change the open project. A role gate on the
// client, not an exclusive lock: any number of people edit at once. The local
// backend's rules check every project write again, so this only decides what
// the editing surfaces offer. While a session runs for a signed-in member, the
// role follows the project's document: an owner's change of it on another
// computer makes the editor read-only, or gives editing back, at once.

#include "model/project/project_model.h"
#include "model/project/project_role.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

namespace orvane::platform::firebase {
class ListenerRegistration;
}

class ControllerProjectEditorLock : public QObject {
    Q_OBJECT
public:
    ControllerProjectEditorLock();
    ~ControllerProjectEditorLock() override;

    // Binds the session to the project; the support flag is the selected
    // project's opened-as-support flag.
    QCoro::Task<void> startSession(std::optional<QString> userId, ProjectModel project);
    QCoro::Task<void> startSession(std::optional<QString> userId, ProjectModel project, bool openedAsSupport);
    QCoro::Task<void> stopSession();

    // False without a user; true for support opens; else by the role.
    bool canEditProject() const;

    const std::optional<QString>& projectId() const { return m_projectId; }
    const std::optional<QString>& userId() const { return m_userId; }
    ProjectRole role() const { return m_role; }
    bool openedAsSupport() const { return m_openedAsSupport; }

Q_SIGNALS:
    void changed();
    // The session's project as its document now stands, the member still in it.
    void projectChangedRemotely(const ProjectModel& project);
    // The member was taken off the session's project (or may no longer read it).
    void accessLost(const QString& projectId);

private:
    void followProject(const QString& projectId, const QString& uid);
    void applyDocument(const QString& projectId, const QString& uid, const QVariantMap& document);
    void loseAccess(const QString& projectId);

    std::unique_ptr<orvane::platform::firebase::ListenerRegistration> m_projectWatch;
    // The membership of the session's project as last known: only a change of
    // it is passed on, not every save of the project.
    ProjectModel m_membership;
    std::optional<QString> m_projectId;
    std::optional<QString> m_userId;
    ProjectRole m_role = ProjectRole::view;
    bool m_openedAsSupport = false;

    bool sessionCanEdit() const;
    void clear();
};
