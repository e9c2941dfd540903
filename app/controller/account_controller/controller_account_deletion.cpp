// ControllerAccount's account deletion and the flags other features ask
// before they offer an action.
//
// Order: the sign-in screen at once; the project sync and the dashboard's
// search stop (the projects are not synced while they go); every owned
// project goes in the progress panel; then the listeners stop, the ledger rows
// and the user document go, and only then the sign-in ends. A failure before
// the user document is gone leaves the user signed in, back on the dashboard
// with the error and the listeners running.

#include "controller/account_controller/controller_account.h"

#include "infra/error/error_text.h"
#include "infra/logging/log_categories.h"
#include "orvane/platform/firebase/firebase_auth.h"
#include "services/ide/ide_task_progress_helper.h"

#include <QDebug>
#include <QPointer>

#include <stdexcept>

namespace {

void warnAccountDeletion(const QString& line)
{
    qCWarning(lcAccount).noquote() << line;
}

struct ProjectsNotDeleted : std::runtime_error {
    ProjectsNotDeleted() : std::runtime_error("Could not delete all projects") {}
};

} // namespace

bool ControllerAccount::canDeleteProject() const
{
    return userRoleCanDeleteProject(m_userModel ? m_userModel->userRole : UserRole::member);
}

bool ControllerAccount::canLoadExistingProject() const
{
    return userRoleCanLoadExistingProject(m_userModel ? m_userModel->userRole : UserRole::member);
}

void ControllerAccount::Testing::holdUserModel(ControllerAccount& account, std::optional<UserModel> model)
{
    account.m_userModel = std::move(model);
    Q_EMIT account.changed();
}

bool ControllerAccount::canChooseLocalProjectDelete() const
{
    return userRoleCanChooseLocalProjectDelete(m_userModel ? m_userModel->userRole : UserRole::member);
}

qint64 ControllerAccount::tokenBalance() const
{
    return m_userModel ? m_userModel->tokenBalance : 0;
}

std::optional<QString> ControllerAccount::personalCursorApiKey() const
{
    if (!m_userModel || !m_userModel->personalCursorApiKey)
        return std::nullopt;
    return m_userModel->personalCursorApiKey->trimmed();
}

bool ControllerAccount::isUsingPersonalCursorApiKey() const
{
    return personalCursorApiKeyIsSet(personalCursorApiKey());
}

QCoro::Task<bool> ControllerAccount::deleteAccount(QObject* context, QList<DeleteAccountProjectCleanup> cleanups)
{
    QPointer<ControllerAccount> self(this);
    const std::optional<orvane::platform::firebase::AuthUser> user = authUser();
    const QString uid = user ? user->uid : (m_userModel ? m_userModel->uid() : QString());
    if (uid.isEmpty() || !m_deps.deletion)
        co_return false;
    const auto backToDashboard = [this](const QString& message) {
        if (QObject* navigator = m_deps.navigation->navigatorContext()) {
            m_deps.navigation->goToDashboardView(navigator);
            m_deps.navigation->showMessage(navigator, message);
        }
    };

    m_deps.navigation->goToSignInView(context ? context : m_deps.navigation->navigatorContext());
    m_deps.neighbours->cancelDashboardSearch();
    try {
        m_deps.neighbours->stopProjectSync();
    } catch (...) {
        warnAccountDeletion(QStringLiteral("ControllerAccount.deleteAccount: project sync \u2014 ") +
              ErrorText::of(std::current_exception()));
    }

    // A later cleanup for the same project replaces an earlier one.
    QHash<QString, DeleteAccountProjectCleanup> request;
    for (const DeleteAccountProjectCleanup& cleanup : cleanups)
        request.insert(cleanup.projectId, cleanup);
    const std::shared_ptr<AccountDeletion> deletion = m_deps.deletion;
    // The same query the dialog listed from; with no project the progress
    // panel is not shown at all.
    auto listing = deletion->projectsToDelete();
    const std::optional<QList<ProjectModel>> projects = co_await listing;
    if (!self)
        co_return false;
    bool projectsGone = projects.has_value();
    if (!projectsGone)
        warnAccountDeletion(QStringLiteral("ControllerAccount.deleteAccount: the projects to delete could not be read"));
    if (projects && !projects->isEmpty()) {
        IdeTaskProgressHelper::Options<bool> options;
        options.onSuccess = [](const bool&) { return projectsDeletedText; };
        options.onError = [](const QString&) { return projectsNotDeletedText; };
        try {
            auto running = IdeTaskProgressHelper::run<bool>(
                [deletion, owned = *projects, request]() -> QCoro::Task<bool> {
                    auto deleting = deletion->deleteUserProjects(owned, request);
                    if (!co_await deleting)
                        throw ProjectsNotDeleted();
                    co_return true;
                },
                QString::fromUtf8("Deleting projects\u2026"), options);
            projectsGone = co_await running;
        } catch (const std::exception& error) {
            warnAccountDeletion(QStringLiteral("ControllerAccount.deleteAccount: ") + ErrorText::of(error));
            projectsGone = false;
        }
        if (!self)
            co_return false;
    }
    m_deps.neighbours->cancelDashboardSearch();
    if (!projectsGone) {
        backToDashboard(projectsNotDeletedText);
        co_return false;
    }

    // The listeners stop before the document they follow goes.
    cancelStreamUser();
    m_deps.neighbours->cancelInvitationListener();
    m_deps.neighbours->cancelSupportBadge();
    m_deps.neighbours->cancelFeedbackBadge();
    auto ledger = deletion->deleteLedgerRows(uid);
    if (!co_await ledger)
        warnAccountDeletion(QStringLiteral("ControllerAccount.deleteAccount: the ledger rows could not be deleted"));
    auto document = deletion->deleteUserDocument(uid);
    const bool documentGone = co_await document;
    if (!self)
        co_return false;
    if (!documentGone) {
        warnAccountDeletion(QStringLiteral("ControllerAccount.deleteAccount: the user document could not be deleted"));
        auto restarting = initSession();
        co_await restarting;
        if (self)
            backToDashboard(accountNotDeletedText);
        co_return false;
    }

    if (const std::shared_ptr<orvane::platform::firebase::FirebaseAuth> auth = this->auth()) {
        QCoro::Task<void> signingOut = auth->signOut();
        co_await signingOut;
    }
    QCoro::Task<void> pluginSignOut = m_deps.authentication->googleSignOutSilently();
    co_await pluginSignOut;
    if (!self)
        co_return true;
    m_sessionConfirmed = false;
    m_userModel.reset();
    m_deps.localCopy->clear();
    m_deps.neighbours->reconcileSkills();
    Q_EMIT changed();
    co_return true;
}
