#pragma once
// Whether the signed-in user may change the open project. A role gate on the
// client, not an exclusive lock: any number of people edit at once. The local
// backend's rules check every project write again, so this only decides what
// the editing surfaces offer.

#include "model/project/project_role.h"

#include <QObject>
#include <QString>

#include <optional>

#include <QCoro/QCoroTask>

struct ProjectModel;

class ControllerProjectEditorLock : public QObject {
    Q_OBJECT
public:
    ControllerProjectEditorLock() = default;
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

private:
    std::optional<QString> m_projectId;
    std::optional<QString> m_userId;
    ProjectRole m_role = ProjectRole::view;
    bool m_openedAsSupport = false;

    bool sessionCanEdit() const;
    void clear();
};
