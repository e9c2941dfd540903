#pragma once
// What the Connect Firebase dialog needs of the Firebase command line, the
// project link and the desktop.

#include "services/firebase/firebase_config_model.h"
#include "services/project/firebase_project_setup_helper.h"
#include "services/runtime/firebase_cli_helper.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// One sign-in in progress as the dialog sees it.
struct FirebaseSetupLogin {
    QString authUrl;
    // The browser hands the code back; nothing to paste.
    bool automatic = false;
};

class FirebaseSetupDialogNeighbours {
public:
    virtual ~FirebaseSetupDialogNeighbours() = default;
    virtual QCoro::Task<bool> hasStoredFirebaseCredentials() = 0;
    virtual QCoro::Task<FirebaseCliAuthState> authState() = 0;
    virtual QCoro::Task<void> cancelActiveLogin() = 0;
    // Stores the fresh sign-in and rebinds the project at `folder` to it.
    virtual QCoro::Task<void> persistLoginToVault(QString projectId, QString folder) = 0;
    virtual void startGcloudSetup() = 0;
    virtual QCoro::Task<std::optional<FirebaseLinkedProjectInfo>> resolveLinkedFirebaseProject(QString folder,
                                                                                              QString projectId) = 0;
    virtual QCoro::Task<bool> willReconnectOnly(bool createNew, QString firebaseProjectId, QString projectId) = 0;
    virtual QCoro::Task<bool> isToolingReady() = 0;
    virtual QCoro::Task<bool> ensureFirebaseCliAvailable() = 0;
    virtual QCoro::Task<QList<FirebaseProjectSummary>> listProjects() = 0;
    // The app's package name; empty when none is found.
    virtual QString readPackageName(const QString& projectName, const QString& folder) = 0;
    virtual QCoro::Task<void> connectProject(bool createNew, QString displayName, QString firebaseProjectId,
                                             QString projectId, FirebaseProjectSetupHelper::Progress progress,
                                             QString packageName, QString folder) = 0;
    virtual QCoro::Task<bool> prepareLoginTooling(std::function<void(QString)> onStatus) = 0;
    // Throws with the failure's text.
    virtual QCoro::Task<FirebaseSetupLogin> beginLogin(bool reauth) = 0;
    // Completes the current sign-in with a pasted code (empty for an automatic one).
    virtual QCoro::Task<bool> completeLogin(QString code) = 0;
    // None when the browser opened `url`; else what went wrong and what to do.
    virtual QCoro::Task<std::optional<QString>> openUrl(QUrl url) = 0;
    // The console on the linked project of `projectId` (its home page when none).
    virtual void openConsole(const QString& projectId) = 0;
};

std::shared_ptr<FirebaseSetupDialogNeighbours> applicationFirebaseSetupDialogNeighbours();
