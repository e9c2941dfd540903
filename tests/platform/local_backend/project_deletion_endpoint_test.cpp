// The local backend's project deletion endpoint, called through the
// application's callable client: only the owner removes a project, and then
// everything of it goes while nothing of another project does.

#include "controller/app_controllers/app_controllers.h"
#include "remote/services/services.h"
#include "local_backend_fixture.h"

#include "firebase/files/local_file_backend.h"
#include "firebase/store/local_document_backend.h"

#include "orvane/platform/firebase/document_store.h"
#include "orvane/platform/firebase/file_store.h"
#include "orvane/platform/firebase/functions.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace {

using orvane::platform::firebase::ActingUser;
using orvane::platform::firebase::DocumentStore;
using orvane::platform::firebase::FileStore;
using orvane::platform::firebase::FirebaseFunctionsException;

// Fills two projects with the same set of documents and files, calls the deletion endpoint as
// different callers and compares what is left. Setup and checks go through stores with service
// rights, so they do not depend on who is signed in, while call() goes out with the token of the
// last signIn(). traces() lists what still exists of a project, which makes "nothing changed" and
// "all gone" plain list comparisons.
class ProjectDeletionEndpoint : public LocalBackendFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LocalBackendFixture::SetUp());
        useSignedInCallers();
        service = backend->documents()->storeActingAs(ActingUser::service());
        files = backend->files()->storeActingAs(ActingUser::service());
        editor = signIn("edd@example.com");
        // The owner signs in last and is therefore the caller when a test begins.
        owner = signIn("ada@example.com");
        // The project "p", and "p2" whose id begins with p's: it must stay whole.
        for (const QString& id : {QString("p"), QString("p2")}) {
            // The editor is a full member with the right to edit, so a later refusal can only come
            // from not being the owner.
            put("Projects/" + id, {{"ownerUid", owner},
                                   {"memberUids", QVariantList{owner, editor}},
                                   {"memberRoles", QVariantMap{{owner, "owner"}, {editor, "edit"}}}});
            put("Projects/" + id + "/Chats/c1", {{"title", "chat"}});
            put("Projects/" + id + "/Chats/c1/Messages/m1", {{"text", "hello"}});
            put("Projects/" + id + "/EditorPresence/" + owner, {{"mode", "edit"}});
            // The invitation and the listing lie outside the project's own path and point to it
            // through projectId alone, so removing the documents below Projects/ would not reach
            // them.
            put("Notifications/invite-" + id, {{"type", "invitation"}, {"projectId", id}});
            put("Marketplace/listing-" + id, {{"projectId", id}});
            for (const QString& file : {QString("lib/main.dart"), QString("assets/deep/icon.png")})
                ASSERT_TRUE(runTask(files->putData("Projects/" + id + "/" + file, "bytes", {}, {})).ok());
        }
    }

    void put(const QString& path, const QVariantMap& data) { ASSERT_TRUE(runTask(service->setDocument(path, data)).ok()); }
    bool exists(const QString& path) { return runTask(service->getDocument(path)).value().exists; }
    bool fileExists(const QString& path) { return runTask(files->getMetadata(path)).ok(); }

    // Turns each outcome into one string: "ok", "no ok" for a reply that is empty or lacks a true
    // ok, or the code of the exception.
    QString call(const QVariant& projectId)
    {
        try {
            const Services::Map reply = runTask(appContainer().read(backendServices).deleteProjectRemote(projectId.toString()));
            return reply && reply->value("ok").toBool() ? QString("ok") : QString("no ok");
        } catch (const FirebaseFunctionsException& error) {
            return error.code();
        }
    }

    // Checks six documents and two files, so an untouched project gives 8 entries and a removed
    // one an empty list. These paths have to match what SetUp() writes.
    QStringList traces(const QString& id)
    {
        QStringList left;
        for (const QString& path : {"Projects/" + id, "Projects/" + id + "/Chats/c1", "Projects/" + id + "/Chats/c1/Messages/m1",
                                    "Projects/" + id + "/EditorPresence/" + owner, "Notifications/invite-" + id,
                                    "Marketplace/listing-" + id})
            if (exists(path))
                left << path;
        for (const QString& file : {QString("lib/main.dart"), QString("assets/deep/icon.png")})
            if (fileExists("Projects/" + id + "/" + file))
                left << "file " + file;
        return left;
    }

    FakeClock clock;
    FakeClockScope clockScope{clock};
    std::shared_ptr<DocumentStore> service;
    std::shared_ptr<FileStore> files;
    QString owner;
    QString editor;
};

TEST_F(ProjectDeletionEndpoint, OnlyTheOwnerRemovesAndOnlyThatProject)
{
    const QStringList whole = traces("p");
    // Makes sure that everything was there at the start; otherwise an empty list after the
    // deletion would prove nothing.
    ASSERT_EQ(whole.size(), 8);

    // Refused before anything is touched.
    tokens->signedIn = false;
    // Both the flag and the token are cleared, so the call carries no identity. The next signIn()
    // sets them again.
    tokens->token.clear();
    EXPECT_EQ(call("p"), "unauthenticated");
    signIn("edd@example.com");
    EXPECT_EQ(call("p"), "permission-denied") << "a member who is not the owner";
    signIn("ada@example.com");
    // None of these is a plain document id: an empty one, one that climbs out of the collection
    // and two that contain a slash. The caller is the owner here, so the refusal is about the
    // argument and not about rights.
    for (const char* hostile : {"", "../p", "Projects/p", "p/Chats"})
        EXPECT_EQ(call(QString(hostile)), "invalid-argument") << hostile;
    EXPECT_EQ(traces("p"), whole);

    EXPECT_EQ(call("p"), "ok");
    EXPECT_EQ(traces("p"), QStringList());
    // "Projects/p" is also the beginning of the text "Projects/p2", so a removal that matched bare
    // prefixes would show up here as fewer than 8 entries.
    EXPECT_EQ(traces("p2").size(), 8) << traces("p2").join(", ").toStdString();
    // Already gone: nothing left to remove, and nothing else is touched.
    EXPECT_EQ(call("p"), "ok");
    EXPECT_EQ(traces("p2").size(), 8);
}

} // namespace
