#pragma once
// Fakes of what project deletion reaches: the cloud, the traces other
// features keep, the open project's teardown, the linked Firebase projects and
// the owned-projects query. Every call lands in one shared log, in order, so
// a test can read the whole sequence ("endpoint p1", "teardown abort", ...).

#include "controller/dashboard_controller/project_deletion_neighbours.h"
#include "infra/async/shared_future.h"
#include "services/firebase/linked_firebase_projects.h"
#include "services/project/project_deletion_helper.h"
#include "services/project/project_deletion_teardown.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

using DeletionLog = std::shared_ptr<QStringList>;

// The fields are read when a call runs, not when the fake is built. Each method logs before it
// looks at them, so a step that goes on to fail is still in the log.
class FakeDeletionCloud final : public ProjectDeletionCloud {
public:
    explicit FakeDeletionCloud(DeletionLog log) : m_log(std::move(log)) {}

    // notOk returns a map whose "ok" is false, while throws returns no map at all, so a test can
    // tell a refusal from a failed call.
    enum class Endpoint { ok, notOk, throws };
    Endpoint endpoint = Endpoint::ok;
    // When set, the endpoint waits for it (to hold a deletion in flight).
    std::optional<SharedFuture<bool>> endpointGate;
    FirestoreDocumentRead::Status documentStatus = FirestoreDocumentRead::Status::exists;
    QString ownerUid = QStringLiteral("me");
    bool queryDeletesSucceed = true;
    bool documentDeleteSucceeds = true;

    QCoro::Task<FirestoreDocumentRead> readProject(QString projectId) override
    {
        *m_log << QStringLiteral("read ") + projectId;
        FirestoreDocumentRead read;
        read.status = documentStatus;
        // For any status that does not count as existing, the document stays empty. Otherwise "me"
        // is a member whoever owns the project, but only the owner has a role: with ownerUid "bob"
        // the members are bob and me, and memberRoles holds just bob as owner.
        if (read.exists())
            read.document = {{QStringLiteral("uid"), projectId},
                             {QStringLiteral("ownerUid"), ownerUid},
                             {QStringLiteral("memberUids"), QStringList{ownerUid, QStringLiteral("me")}},
                             {QStringLiteral("memberRoles"), QVariantMap{{ownerUid, QStringLiteral("owner")}}}};
        co_return read;
    }
    QCoro::Task<QVariantMap> deleteProjectRemote(QString projectId) override
    {
        *m_log << QStringLiteral("endpoint ") + projectId;
        // The "endpoint" line is already in the log here, so a test can see that the request
        // arrived while the gate still holds it.
        if (endpointGate) {
            // The coroutine waits on its own copy, so a test may reset endpointGate while the
            // deletion is suspended.
            SharedFuture<bool> gate = *endpointGate;
            auto waiting = gate.wait();
            co_await waiting;
        }
        // The outcome is read after the gate opens, so a test can still pick it while the deletion
        // is in flight.
        if (endpoint == Endpoint::throws)
            throw std::runtime_error("unavailable");
        co_return QVariantMap{{QStringLiteral("ok"), endpoint == Endpoint::ok}};
    }
    QCoro::Task<bool> deleteDocumentsWhere(QString collection, QString field, QString value) override
    {
        *m_log << QStringLiteral("delete %1 where %2 = %3").arg(collection, field, value);
        // One flag answers for every collection; a test cannot let one query succeed and the next
        // fail without changing the flag in between.
        co_return queryDeletesSucceed;
    }
    QCoro::Task<void> deleteStoragePrefix(QString prefix) override
    {
        *m_log << QStringLiteral("delete files ") + prefix;
        co_return;
    }
    QCoro::Task<bool> deleteProjectDocument(QString projectId) override
    {
        *m_log << QStringLiteral("delete document ") + projectId;
        co_return documentDeleteSucceeds;
    }

private:
    DeletionLog m_log;
};

class FakeDeletionTraces final : public ProjectDeletionLocalTraces {
public:
    explicit FakeDeletionTraces(DeletionLog log) : m_log(std::move(log)) {}
    void forgetOpenEditorFiles(const QString& projectId) override { *m_log << QStringLiteral("forget tabs ") + projectId; }
    void removeTranscripts(const QString& projectId) override { *m_log << QStringLiteral("transcripts ") + projectId; }

private:
    DeletionLog m_log;
};

// The steps do not depend on each other here and none checks that another ran first, so the order
// in the log is purely the caller's.
class FakeOpenProject final : public OpenProjectTeardown {
public:
    explicit FakeOpenProject(DeletionLog log) : m_log(std::move(log)) {}
    // Empty means that no project is open, which is also the state before a test sets it.
    std::optional<QString> selected;

    std::optional<QString> selectedProjectId() override { return selected; }
    QCoro::Task<void> abortActiveTurnForWorkspaceLeave() override {
        note("abort turn");
        co_return;
    }
    QCoro::Task<void> stopEditorLockSession() override {
        note("stop lock");
        co_return;
    }
    QCoro::Task<void> stopPresenceSession() override {
        note("stop presence");
        co_return;
    }
    void clearUncleanEditorSession(const QString& projectId) override { note("unclean " + projectId); }
    void resetCursorWorkspace() override { note("reset agent workspace"); }
    QCoro::Task<void> resetEditorState() override {
        note("reset editor");
        co_return;
    }
    void clearSkillsForClosedProject() override { note("clear skills"); }
    void stopWatchingRemoteChanges() override { note("stop remote watch"); }
    QCoro::Task<void> detachEditorLanguage() override {
        note("detach language");
        co_return;
    }
    QCoro::Task<void> stopAllPreviewBuilds() override {
        note("stop previews");
        co_return;
    }
    void resetChatSessionState() override { note("reset chat"); }
    void clearProject() override
    {
        note("clear project");
        // Only this step changes the selection: until it runs, selectedProjectId() keeps naming
        // the project, even after the editor and chat were reset.
        selected.reset();
    }

private:
    // The shared prefix lets a test pick out the whole teardown: clearUncleanEditorSession("p1")
    // gives "teardown unclean p1", which only("teardown ") finds.
    void note(const QString& step) { *m_log << QStringLiteral("teardown ") + step; }
    DeletionLog m_log;
};

class FakeLinkedFirebase final : public LinkedFirebaseProjects {
public:
    explicit FakeLinkedFirebase(DeletionLog log) : m_log(std::move(log)) {}
    std::optional<QString> linked;
    bool deleteFails = false;
    // Keyed by the app's project id, not by the id of the Firebase project.
    QHash<QString, FirebaseProjectLink> links;

    QCoro::Task<std::optional<QString>> resolveLinkedFirebaseProject(std::optional<QString>, QString) override
    {
        // Both arguments are ignored and nothing is logged. Returning a const copy leaves `linked`
        // intact for the next call.
        const std::optional<QString> copy = linked;
        co_return copy;
    }
    QCoro::Task<void> deleteLinkedFirebaseProject(QString firebaseProjectId) override
    {
        *m_log << QStringLiteral("delete firebase ") + firebaseProjectId;
        // The attempt is logged before the throw, so a refused deletion reads the same in the log
        // as a successful one.
        if (deleteFails)
            throw std::runtime_error("firebase refused");
        co_return;
    }
    QCoro::Task<std::optional<FirebaseProjectLink>> loadConfig(QString projectId) override
    {
        *m_log << QStringLiteral("load link ") + projectId;
        // QHash::value() would answer a default-built link for an unknown key, so absence has to
        // be reported separately.
        if (!links.contains(projectId))
            co_return std::nullopt;
        co_return links.value(projectId);
    }

private:
    DeletionLog m_log;
};

class FakeOwnedProjects final : public OwnedProjects {
public:
    // The default is a present but empty list, meaning the user owns nothing; std::nullopt is a
    // different answer that a test has to set itself.
    std::optional<QList<ProjectModel>> owned = QList<ProjectModel>();
    QCoro::Task<std::optional<QList<ProjectModel>>> fetchOwnedProjects(QString) override
    {
        const std::optional<QList<ProjectModel>> copy = owned; // g++ 12 would move the member out
        co_return copy;
    }
};

// All of them over one log.
struct DeletionFakes {
    // Must stay the first member: members are initialised in declaration order, and the fakes
    // below copy this pointer.
    DeletionLog log = std::make_shared<QStringList>();
    std::shared_ptr<FakeDeletionCloud> cloud = std::make_shared<FakeDeletionCloud>(log);
    std::shared_ptr<FakeDeletionTraces> traces = std::make_shared<FakeDeletionTraces>(log);
    std::shared_ptr<FakeOpenProject> openProject = std::make_shared<FakeOpenProject>(log);
    std::shared_ptr<FakeLinkedFirebase> firebase = std::make_shared<FakeLinkedFirebase>(log);
    std::shared_ptr<FakeOwnedProjects> owned = std::make_shared<FakeOwnedProjects>();

    // Copies the pointers, not the fakes. The values are matched by position, so their order has
    // to follow the fields of ProjectDeletionNeighbours.
    ProjectDeletionNeighbours neighbours() const { return {cloud, traces, openProject, firebase, owned}; }
    // The log's lines that start with `prefix`.
    QStringList only(const QString& prefix) const
    {
        // Keeps the order of the log. A short prefix casts a wide net: "delete " matches document,
        // file, query and Firebase deletions alike.
        QStringList lines;
        for (const QString& line : *log)
            if (line.startsWith(prefix))
                lines << line;
        return lines;
    }
};
