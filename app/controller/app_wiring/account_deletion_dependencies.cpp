/*
 * Carries out the parts of an account deletion: projects go through the dashboard controller,
 * ledger rows and the user document straight to the document store. The order of the steps is left
 * to the caller.
 */
#include "controller/app_wiring/account_deletion_dependencies.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/dashboard_controller/controller_dashboard.h"
#include "infra/app_constant/app_constant.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"

namespace {

class ApplicationAccountDeletion final : public AccountDeletion {
public:
    QCoro::Task<std::optional<QList<ProjectModel>>> projectsToDelete() override
    {
        return appContainer().read(dashboardController).projectsForAccountDeletion();
    }
    QCoro::Task<bool> deleteUserProjects(QList<ProjectModel> projects,
                                         QHash<QString, DeleteAccountProjectCleanup> cleanups) override
    {
        QHash<QString, ProjectDeletionChoice> choices;
        // Translates each cleanup under the same project key: {deleteFirebase true,
        // deleteLocalFiles false} becomes the choice {true, false}. A project without a cleanup
        // gets no choice.
        for (auto it = cleanups.cbegin(); it != cleanups.cend(); ++it)
            choices.insert(it.key(), ProjectDeletionChoice{it->deleteFirebase, it->deleteLocalFiles});
        auto deleting = appContainer().read(dashboardController).deleteAllUserProjects(std::move(projects), choices);
        // Awaited here instead of returning the task, so the local choices live until the deletion
        // ends.
        co_return co_await deleting;
    }
    QCoro::Task<bool> deleteLedgerRows(QString uid) override
    {
        // Removes the rows whose userUid equals uid.
        return CRUDFirestore::deleteDocumentsWhere(AppConstant::transactionHistoryCollection,
                                                   QStringLiteral("userUid"), uid);
    }
    QCoro::Task<bool> deleteUserDocument(QString uid) override
    {
        return CRUDFirestore::deleteDocument(AppConstant::usersCollection, uid);
    }
};

} // namespace

std::shared_ptr<AccountDeletion> applicationAccountDeletion()
{
    return std::make_shared<ApplicationAccountDeletion>();
}
