/*
 * Coroutines answer from public fields that the test fills in, and finish without waiting, except
 * authState(), which suspends on pendingState while state is empty. Actions such as connecting or
 * signing in append a line to one ordered list; lookups such as the linked project leave no entry
 * there. Scripted failures sit in two queues and are used up from the front, one per attempt.
 */
#pragma once
// A scripted Firebase side for the Connect Firebase dialog: the sign-in
// state, the account's projects and the link are set by the test; each
// call is logged; a connect can fail with a scripted message per attempt.

#include "support/pending_result.h"
#include "widgets/popup/firebase_setup_dialog_neighbours.h"

#include <QStringList>

#include <deque>

class ScriptedFirebaseSetup final : public FirebaseSetupDialogNeighbours {
public:
    bool storedCredentials = true;
    std::optional<FirebaseCliAuthState> state = FirebaseCliAuthState::authenticated; // none: never answers
    std::optional<FirebaseLinkedProjectInfo> linked;
    bool reconnectOnly = false;
    QList<FirebaseProjectSummary> projects;
    std::deque<QString> connectFailures; // one per attempt; empty: success
    std::deque<QString> beginFailures;   // one per begin; empty: a session
    bool automaticLogin = true;
    bool completes = true;
    std::optional<QString> browserFailure; // what openUrl answers: none, the browser opened
    QStringList calls;

    QCoro::Task<bool> hasStoredFirebaseCredentials() override
    {
        const bool copy = storedCredentials;
        co_return copy;
    }
    QCoro::Task<FirebaseCliAuthState> authState() override
    {
        calls << QStringLiteral("authState");
        // The call is logged before this wait, so a test can see that the state was asked for
        // while the answer is still outstanding. A call already waiting here takes its answer from
        // pendingState; setting state afterwards affects later calls only.
        if (!state) {
            auto answering = pendingState.get();
            co_return co_await answering;
        }
        const FirebaseCliAuthState copy = *state;
        co_return copy;
    }
    QCoro::Task<void> cancelActiveLogin() override { co_return; }
    QCoro::Task<void> persistLoginToVault(QString, QString) override
    {
        calls << QStringLiteral("vault");
        co_return;
    }
    void startGcloudSetup() override {}
    // Members are returned as copies: a member named in co_return is moved
    // from by the compiler this project builds with.
    QCoro::Task<std::optional<FirebaseLinkedProjectInfo>> resolveLinkedFirebaseProject(QString, QString) override
    {
        std::optional<FirebaseLinkedProjectInfo> copy = linked;
        co_return copy;
    }
    QCoro::Task<bool> willReconnectOnly(bool createNew, QString id, QString) override
    {
        // The flag alone is not enough: with "a" linked, asking for the existing project "a" gives
        // true, while "b" or a new project gives false. Testing linked first keeps the dereference
        // valid when nothing is linked.
        const bool answer = reconnectOnly && !createNew && linked && linked->projectId == id;
        co_return answer;
    }
    QCoro::Task<bool> isToolingReady() override { co_return true; }
    QCoro::Task<bool> ensureFirebaseCliAvailable() override { co_return true; }
    QCoro::Task<QList<FirebaseProjectSummary>> listProjects() override
    {
        calls << QStringLiteral("list");
        QList<FirebaseProjectSummary> copy = projects;
        co_return copy;
    }
    QString readPackageName(const QString&, const QString&) override { return QString(); }
    QCoro::Task<void> connectProject(bool createNew, QString name, QString id, QString projectId,
                                     FirebaseProjectSetupHelper::Progress progress, QString packageName,
                                     QString) override
    {
        // Empty arguments keep their separating spaces, so an existing project given only the id
        // p1 is logged with two spaces before p1 and two after it.
        calls << QStringLiteral("connect %1 %2 %3 %4 %5")
                     .arg(createNew ? QStringLiteral("new") : QStringLiteral("existing"), name, id, projectId,
                          packageName);
        // Full progress is reported before the scripted outcome is looked up, so an attempt that
        // then throws has also reported 1.0.
        if (progress)
            progress(QStringLiteral("Firebase connected"), 1.0);
        // With the queue {"", "quota"} the first attempt succeeds, the second throws "quota" and
        // later ones succeed. The entry is popped before the throw, so a retry meets the next one.
        if (!connectFailures.empty()) {
            const QString failure = connectFailures.front();
            connectFailures.pop_front();
            if (!failure.isEmpty())
                throw FirebaseProjectSetupException(failure);
        }
        co_return;
    }
    QCoro::Task<bool> prepareLoginTooling(std::function<void(QString)>) override { co_return true; }
    QCoro::Task<FirebaseSetupLogin> beginLogin(bool reauth) override
    {
        calls << (reauth ? QStringLiteral("begin reauth") : QStringLiteral("begin"));
        // Each queued entry fails one begin; a session is returned once the queue has run out.
        if (!beginFailures.empty()) {
            const QString failure = beginFailures.front();
            beginFailures.pop_front();
            throw std::runtime_error(failure.toStdString());
        }
        co_return FirebaseSetupLogin{QStringLiteral("https://sign-in.test/start"), automaticLogin};
    }
    QCoro::Task<bool> completeLogin(QString code) override
    {
        calls << QStringLiteral("complete ") + code;
        // An automatic login accepts whatever code it is given; otherwise just "good" passes.
        // Setting completes to false refuses both kinds.
        co_return completes && (automaticLogin || code == QLatin1String("good"));
    }
    QCoro::Task<std::optional<QString>> openUrl(QUrl url) override
    {
        calls << QStringLiteral("open ") + url.toString();
        const std::optional<QString> copy = browserFailure;
        co_return copy;
    }
    void openConsole(const QString& projectId) override { calls << QStringLiteral("console ") + projectId; }

    int count(const QString& start) const
    {
        // Matches by prefix: "begin" also counts "begin reauth" entries.
        return int(std::count_if(calls.begin(), calls.end(), [&](const QString& c) { return c.startsWith(start); }));
    }

    // Answers the sign-in state while `state` is none.
    PendingResult<FirebaseCliAuthState> pendingState;
};
