#pragma once
// The Firebase command line's project operations: the signed-in account's
// projects, whether one exists, waiting for a new one to become visible and
// creating one.

#include "services/firebase/firebase_config_model.h"
#include "services/runtime/firebase_cli_helper.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <stdexcept>

// A new project did not become visible in time.
class FirebaseProjectNotVisible : public std::runtime_error {
public:
    explicit FirebaseProjectNotVisible(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class FirebaseCliProjects {
public:
    static constexpr std::chrono::seconds waitLimit{90};
    static constexpr std::chrono::seconds waitPoll{3};
    static inline const QString createFolderPrefix = QStringLiteral("orvane_firebase_create_");

    // Never fails: empty when the command fails or its output is not the
    // expected JSON.
    static QCoro::Task<QList<FirebaseProjectSummary>> listProjects();
    // The `projects:list --json` output as summaries: entries without an id
    // and later duplicates dropped, a blank name read as the id, sorted by name.
    static QList<FirebaseProjectSummary> parseProjectList(const QString& stdoutText);
    static QCoro::Task<bool> projectExists(QString firebaseProjectId);
    // Completes once the project is listed; polls at once, then every 3 s,
    // and throws FirebaseProjectNotVisible after 90 s.
    static QCoro::Task<void> waitForProject(QString firebaseProjectId);
    // The same with another way of asking whether the project is listed.
    static QCoro::Task<void> waitForProject(QString firebaseProjectId,
                                            std::function<QCoro::Task<bool>(QString)> exists);
    static QString notVisibleText(const QString& firebaseProjectId);
    // Runs `projects:create` in a fresh temporary folder (removed after);
    // a failure's stderr carries the debug log's last error line.
    static QCoro::Task<FirebaseCliResult> createFirebaseProject(QString displayName, QString firebaseProjectId);

    FirebaseCliProjects() = delete;
};
