#include "controller/ai_assistant_controller/turn/ai_firebase_services_least.h"

QCoro::Task<std::optional<QString>> AiFirebaseLinkLeast::boundFirebaseProjectId(QString projectRoot, bool)
{
    const QString projectId = m_scope.openProjectId();
    if (projectId.isEmpty())
        co_return std::nullopt;
    auto resolving = m_projects.resolveLinkedFirebaseProject(projectRoot, projectId);
    const std::optional<QString> linked = co_await resolving;
    co_return linked;
}

QCoro::Task<AiFirebaseProvisionOutcome> AiFirebaseServicesLeast::ensureServices(QString, QVariantMap, QString,
                                                                                 QList<FirebaseProvisionableService>)
{
    co_return AiFirebaseProvisionOutcome{firebaseNotAvailableText, firebaseNotAvailableText,
                                         FirebaseServicesUserAction::retryAfterFailure, firebaseNotAvailableText};
}

QCoro::Task<AiFirebaseUploadOutcome> AiFirebaseServicesLeast::uploadFiles(QString, QString, QStringList, QString,
                                                                           std::optional<QString>)
{
    co_return AiFirebaseUploadOutcome{false, firebaseNotAvailableText, {}, firebaseNotAvailableText};
}

QCoro::Task<AiFirebaseDeployOutcome> AiFirebaseDeployLeast::run(QString, QString, QVariantMap, QString)
{
    throw AiFirebaseDeployFailure("Firebase deploy actions are not available in this build.");
    co_return AiFirebaseDeployOutcome{};
}
