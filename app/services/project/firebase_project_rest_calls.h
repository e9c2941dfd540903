#pragma once
// The Google REST calls of the Firebase project link, behind plain values:
// the REST side's result type and the command line's share a name, so the
// two are never seen by one file.

#include <QString>

#include <QCoro/QCoroTask>

struct FirebaseRestOutcome {
    int exitCode = 0;
    QString stdoutText;
    QString stderrText;
};

namespace FirebaseProjectRestCalls {
QCoro::Task<FirebaseRestOutcome> deleteGoogleCloudProject(QString firebaseProjectId);
} // namespace FirebaseProjectRestCalls
