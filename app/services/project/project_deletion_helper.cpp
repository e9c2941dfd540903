#include "services/project/project_deletion_helper.h"

#include "remote/firebase/crud_firestore/crud_firestore.h"

QCoro::Task<bool> ProjectDeletionHelper::deleteRemoteProject(QString projectId)
{
    if (projectId.trimmed().isEmpty())
        co_return false;
    auto deleting = CRUDFirestore::instance().deleteDocument(QStringLiteral("Projects"), projectId);
    co_return co_await deleting;
}
