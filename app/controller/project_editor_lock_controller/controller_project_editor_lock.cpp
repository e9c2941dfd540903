/*
 * Decides whether the current session may edit its project, and keeps that answer in step with the
 * stored document. Starting a session first ends the former one, then takes role and membership
 * from the given project and, for an ordinary member, listens to the document. Incoming documents
 * either end the access, pass on a changed membership or are ignored. Callbacks carry the project
 * id they were made for, so one that arrives after a switch to another project has no effect.
 */
#include "controller/project_editor_lock_controller/controller_project_editor_lock.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/project_controller/controller_project.h"
#include "infra/crash/guarded_scope.h"
#include "model/project/project_model.h"
#include "orvane/platform/firebase/document_store.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"

ControllerProjectEditorLock::ControllerProjectEditorLock() = default;

ControllerProjectEditorLock::~ControllerProjectEditorLock()
{
    m_projectWatch.reset();
    m_projectId.reset();
    m_userId.reset();
}

QCoro::Task<void> ControllerProjectEditorLock::startSession(std::optional<QString> userId, ProjectModel project)
{
    const bool openedAsSupport = appContainer().read(projectController).openedAsSupport();
    auto starting = startSession(std::move(userId), std::move(project), openedAsSupport);
    co_await starting;
}

QCoro::Task<void> ControllerProjectEditorLock::startSession(std::optional<QString> userId, ProjectModel project,
                                                            bool openedAsSupport)
{
    // Drops the old listener before the new ids are set. Listeners of changed() hear twice: once
    // for the cleared session, once for the new one.
    auto stopping = stopSession();
    co_await stopping;
    m_projectId = project.uid;
    m_userId = userId;
    m_openedAsSupport = openedAsSupport;
    m_role = userId ? project.roleForMember(*userId) : ProjectRole::view;
    m_membership = project;
    Q_EMIT changed();
    // Support opens are not followed: applyDocument would take a support user who is not in
    // memberUids for a removed member.
    if (userId && !userId->isEmpty() && !openedAsSupport && !project.uid.isEmpty())
        followProject(project.uid, *userId);
}

void ControllerProjectEditorLock::followProject(const QString& projectId, const QString& uid)
{
    m_projectWatch = CRUDFirestore::streamDocument(
        QStringLiteral("Projects"), projectId,
        [this, projectId, uid](const QVariantMap& document) { applyDocument(projectId, uid, document); },
        [this, projectId](const CRUDFirestore::StoreError& error) {
            // Other errors leave the role as last known, so a lost connection does not by itself
            // make the editor read-only.
            if (error.code == orvane::platform::firebase::StoreErrorCode::PermissionDenied)
                loseAccess(projectId);
        },
        this);
}

void ControllerProjectEditorLock::applyDocument(const QString& projectId, const QString& uid,
                                                const QVariantMap& document)
{
    // A deleted project is the deletion's to handle.
    if (document.isEmpty() || m_projectId != projectId)
        return;
    const ProjectModel project = ProjectModel::fromMap(document);
    if (!project.memberUids.contains(uid)) {
        loseAccess(projectId);
        return;
    }
    // Saves that touch only other fields, such as the name, stop here. The starting membership
    // comes from startSession, so a first document that matches it sends no signal.
    if (project.ownerUid == m_membership.ownerUid && project.memberUids == m_membership.memberUids &&
        project.memberRoles == m_membership.memberRoles)
        return;
    m_membership = project;
    const ProjectRole role = project.roleForMember(uid);
    // Sent before m_role is updated, so a directly connected listener that asks role() still gets
    // the old one. Another member joining sends only this signal; a change of the user's own role
    // from edit to view also sends changed().
    Q_EMIT projectChangedRemotely(project);
    if (role == m_role)
        return;
    m_role = role;
    Q_EMIT changed();
}

void ControllerProjectEditorLock::loseAccess(const QString& projectId)
{
    if (m_projectId != projectId)
        return;
    // Not from inside the listener's own call.
    GuardedScope::post(this, [this, watch = m_projectWatch.get()] {
        // The pointer is compared because a new session may have replaced the watch before this
        // runs; its listener must stay.
        if (m_projectWatch.get() == watch)
            m_projectWatch.reset();
    });
    // Read before the role drops to view, since changed() is sent only if editing was possible
    // until now. The ids stay set, so the session goes on read-only until it is stopped.
    const bool couldEdit = sessionCanEdit();
    m_role = ProjectRole::view;
    Q_EMIT accessLost(projectId);
    if (couldEdit)
        Q_EMIT changed();
}

QCoro::Task<void> ControllerProjectEditorLock::stopSession()
{
    clear();
    Q_EMIT changed();
    co_return;
}

bool ControllerProjectEditorLock::canEditProject() const
{
    if (!m_userId)
        return false;
    return sessionCanEdit();
}

bool ControllerProjectEditorLock::sessionCanEdit() const
{
    // Support may edit whatever the role says, even view. canEditProject adds the condition that a
    // user is set.
    if (m_openedAsSupport)
        return true;
    return m_role == ProjectRole::edit || m_role == ProjectRole::owner;
}

void ControllerProjectEditorLock::clear()
{
    // The listener goes first, then the state it reports on. The values left behind deny editing,
    // so a question between two sessions is answered with no.
    m_projectWatch.reset();
    m_membership = ProjectModel();
    m_projectId.reset();
    m_userId.reset();
    m_role = ProjectRole::view;
    m_openedAsSupport = false;
}
