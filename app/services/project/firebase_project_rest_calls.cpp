/*
 * Passes the deletion of a Google Cloud project to the REST helper and copies exit code and both
 * texts into a plain FirebaseRestOutcome.
 */
#include "services/project/firebase_project_rest_calls.h"

#include "services/firebase/firebase_rest_helper.h"

QCoro::Task<FirebaseRestOutcome> FirebaseProjectRestCalls::deleteGoogleCloudProject(QString firebaseProjectId)
{
    auto deleteGoogleCloudProjectTask = FirebaseRestHelper::deleteGoogleCloudProject(std::move(firebaseProjectId));
    const auto result = co_await deleteGoogleCloudProjectTask;
    co_return FirebaseRestOutcome{result.exitCode, result.stdoutText, result.stderrText};
}
