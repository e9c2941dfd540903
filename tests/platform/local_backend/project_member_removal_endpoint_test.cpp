// The local backend's member removal endpoint, called through the
// application's callable client: a removed member keeps no way back in (their
// pending invitations to the project are cancelled) and no download address of
// the project's files that was handed out before keeps working.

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

#include <QUrl>

#include <gtest/gtest.h>

namespace {

using orvane::platform::firebase::ActingUser;
using orvane::platform::firebase::DocumentStore;
using orvane::platform::firebase::FileStore;
using orvane::platform::firebase::FirebaseFunctionsException;

// Builds two projects with a shared editor, four pending invitations and a chat message that
// stores a picture's download address, then removes the editor through the endpoint. Service
// stores set the scene and read the results; call() acts as the last account signed in, and
// rejoinThrough() writes as the editor, so that the store's rules decide. Addresses must be
// fetched before the removal, since the tests compare how the same address answers before and
// after it.
class ProjectMemberRemovalEndpoint : public LocalBackendFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LocalBackendFixture::SetUp());
        useSignedInCallers();
        service = backend->documents()->storeActingAs(ActingUser::service());
        files = backend->files()->storeActingAs(ActingUser::service());
        // The order of these three matters only in its end: the owner signs in last and so is the
        // caller when a test starts.
        stranger = signIn("sam@example.com");
        editor = signIn("edd@example.com");
        owner = signIn("ada@example.com");
        // The verified address is stored with capitals while the invitations carry it in lower
        // case, so cancelling "by-mail" has to match the two regardless of case.
        put("Users/" + editor, {{"userProvider", QVariantMap{{"email", "Edd@Example.com"}, {"emailVerified", true}}}});
        for (const QString& id : {QString("p"), QString("q")}) {
            put("Projects/" + id, {{"ownerUid", owner},
                                   {"memberUids", QVariantList{owner, editor}},
                                   {"memberRoles", QVariantMap{{owner, "owner"}, {editor, "edit"}}}});
            ASSERT_TRUE(runTask(files->putData("Projects/" + id + "/lib/main.dart", "bytes", {}, {})).ok());
        }
        // The editor's other ways into "p": by uid and by the proved address;
        // one into "q", and someone else's into "p".
        invite("by-uid", "p", editor, "edd@example.com");
        // The null inviteeUid leaves the address as the only link between this invitation and the
        // editor.
        invite("by-mail", "p", QVariant(), "edd@example.com");
        invite("other-project", "q", editor, "edd@example.com");
        invite("someone-else", "p", stranger, "sam@example.com");
        // A chat message that keeps its picture's download address.
        ASSERT_TRUE(runTask(files->putData(attachmentPath, "png", "image/png", {})).ok());
        // The picture is stored above first, because its download address is asked for here and
        // copied into the message. That copy would go stale if a removal renewed the address
        // without updating the message.
        put("Projects/p/Chats/c1/Messages/m1",
            {{"text", "look"},
             {"attachments", QVariantList{QVariantMap{{"id", "a1"}, {"fileName", "shot.png"}, {"storagePath", attachmentPath},
                                                      {"storageUrl", runTask(files->getDownloadUrl(attachmentPath)).value()}}}}});
    }
    // Set by its initialiser when the fixture is constructed, so SetUp() can already use it.
    const QString attachmentPath = QStringLiteral("Projects/p/Chats/c1/attachments/m1/shot.png");
    // Reads the address as the message holds it now, not as the file store would give it. If any
    // level is missing, the result is an empty string.
    QString storedAttachmentUrl()
    {
        return read("Projects/p/Chats/c1/Messages/m1").value("attachments").toList().value(0).toMap().value("storageUrl").toString();
    }

    void put(const QString& path, const QVariantMap& data) { ASSERT_TRUE(runTask(service->setDocument(path, data)).ok()); }
    QVariantMap read(const QString& path) { return runTask(service->getDocument(path)).value().data; }
    // The document id is also written as uid, and the owner is always the inviter. The status
    // starts as "pending", which the tests then watch through status().
    void invite(const QString& id, const QString& projectId, const QVariant& inviteeUid, const QString& email)
    {
        put("Notifications/" + id, {{"uid", id}, {"type", "invitation"}, {"projectId", projectId},
                                    {"inviterUid", owner}, {"inviteeUid", inviteeUid}, {"inviteeEmail", email},
                                    {"role", "view"}, {"status", "pending"}});
    }
    QString status(const QString& id) { return read("Notifications/" + id).value("status").toString(); }

    // Gives "ok", "no ok" for a reply that is empty or lacks a true ok, or the exception's code,
    // so refusals and successes are compared alike.
    QString call(const QString& projectId, const QString& memberUid)
    {
        try {
            const Services::Map reply = runTask(appContainer().read(backendServices).removeProjectMember(projectId, memberUid));
            return reply && reply->value("ok").toBool() ? QString("ok") : QString("no ok");
        } catch (const FirebaseFunctionsException& error) {
            return error.code();
        }
    }

    QString downloadUrl(const QString& projectId)
    {
        auto address = runTask(files->getDownloadUrl("Projects/" + projectId + "/lib/main.dart"));
        EXPECT_TRUE(address.ok());
        return address ? address.value() : QString();
    }
    // What the backend's download route answers the address with.
    int download(const QString& address)
    {
        const QUrl url(address);
        // Asks the file backend directly, with no network in between. Path and query are passed
        // still percent-encoded, as they stand in the address.
        return backend->files()->serveDownload("GET", url.path(QUrl::FullyEncoded), url.query(QUrl::FullyEncoded)).status;
    }

    // The editor joins "p" again through an invitation, as the client writes the join.
    bool rejoinThrough(const QString& invitationId)
    {
        // The service store would accept any write, so the join has to go through a store that
        // acts as the editor.
        auto asEditor = backend->documents()->storeActingAs(ActingUser::user(editor));
        const QVariantMap project = read("Projects/p");
        QVariantList members = project.value("memberUids").toList();
        members.append(editor);
        // The dotted key sets the editor's entry alone and leaves the owner's role in the map. For
        // the removed editor the new list is the owner plus the editor, and joinInvitationId names
        // the invitation the join relies on.
        return runTask(asEditor->updateDocument("Projects/p", {{"memberUids", members},
                                                               {"memberRoles." + editor, "view"},
                                                               {"joinInvitationId", invitationId}}))
            .ok();
    }

    // Declared before its scope and constructed before SetUp(), so the backend starts on this
    // clock and is dropped in TearDown() while the clock still stands.
    FakeClock clock;
    FakeClockScope clockScope{clock};
    std::shared_ptr<DocumentStore> service;
    std::shared_ptr<FileStore> files;
    QString owner;
    QString editor;
    QString stranger;
};

TEST_F(ProjectMemberRemovalEndpoint, TheRemovedMemberCannotRejoinAndOldDownloadAddressesStopWorking)
{
    const QString before = downloadUrl("p");
    const QString otherProject = downloadUrl("q");
    const QString attachmentBefore = storedAttachmentUrl();
    // Both addresses must work at first, or the 404 answers after the removal would say nothing.
    ASSERT_EQ(download(before), 200);
    ASSERT_EQ(download(attachmentBefore), 200);

    // Refusals change nothing, the download addresses included.
    signIn("sam@example.com");
    // The stranger names their own uid, the form in which a member may leave, yet holds only an
    // invitation and no membership.
    EXPECT_EQ(call("p", stranger), "permission-denied") << "someone outside the project leaving it";
    EXPECT_EQ(call("p", editor), "permission-denied");
    signIn("ada@example.com");
    // The owner has the right to remove members but cannot be removed, so this is a failed
    // precondition and not a missing permission.
    EXPECT_EQ(call("p", owner), "failed-precondition");
    EXPECT_EQ(call("../p", editor), "invalid-argument");
    EXPECT_EQ(download(before), 200);
    EXPECT_EQ(status("by-uid"), "pending");

    EXPECT_EQ(call("p", editor), "ok");
    const QVariantMap project = read("Projects/p");
    EXPECT_EQ(project.value("memberUids").toList(), QVariantList{owner});
    EXPECT_FALSE(project.value("memberRoles").toMap().contains(editor));
    EXPECT_EQ(status("by-uid"), "cancelled");
    EXPECT_EQ(status("by-mail"), "cancelled");
    // The removal is bound to both the project and the person: the editor's invitation to "q" and
    // the stranger's to "p" stay open.
    EXPECT_EQ(status("other-project"), "pending");
    EXPECT_EQ(status("someone-else"), "pending");
    // Tries both cancelled invitations, since either one, left usable, would let the editor back
    // in.
    EXPECT_FALSE(rejoinThrough("by-uid"));
    EXPECT_FALSE(rejoinThrough("by-mail"));
    EXPECT_FALSE(read("Projects/p").value("memberUids").toList().contains(editor));

    EXPECT_EQ(download(before), 404) << "an address made before the removal";
    EXPECT_EQ(download(attachmentBefore), 404);
    const QString after = downloadUrl("p");
    // The file itself is still there; it has merely got another address, which serves the
    // remaining members.
    EXPECT_NE(after, before);
    EXPECT_EQ(download(after), 200);
    EXPECT_EQ(download(otherProject), 200) << "another project's addresses stay";
    // The message holds its picture's new address, which works.
    EXPECT_EQ(storedAttachmentUrl(), runTask(files->getDownloadUrl(attachmentPath)).value());
    EXPECT_EQ(download(storedAttachmentUrl()), 200);
}

// A member who leaves goes the same way; the owner cannot leave.
TEST_F(ProjectMemberRemovalEndpoint, AMemberLeavesAndLosesTheWayBack)
{
    const QString before = downloadUrl("p");
    signIn("edd@example.com");
    // Caller and member are the same account here, so no owner's rights are involved.
    EXPECT_EQ(call("p", editor), "ok");
    EXPECT_EQ(status("by-uid"), "cancelled");
    EXPECT_EQ(download(before), 404);
    EXPECT_FALSE(rejoinThrough("by-uid"));
}

} // namespace
