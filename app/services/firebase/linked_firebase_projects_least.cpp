/*
 * Answers each query about a project's Firebase link with none and lets a deletion complete
 * without doing anything or throwing, so callers can await these methods with no link stored.
 */
#include "services/firebase/linked_firebase_projects_least.h"

QCoro::Task<std::optional<QString>> LinkedFirebaseProjectsLeast::resolveLinkedFirebaseProject(std::optional<QString>,
                                                                                             QString)
{
    co_return std::nullopt;
}

QCoro::Task<void> LinkedFirebaseProjectsLeast::deleteLinkedFirebaseProject(QString)
{
    co_return;
}

QCoro::Task<std::optional<FirebaseProjectLink>> LinkedFirebaseProjectsLeast::loadConfig(QString)
{
    co_return std::nullopt;
}
