// The prompt send: its guards in order, the send step's happy road, the
// composer coming back after a failed upload or save, the 20 s save bound,
// and a stop at each await wound up once.

#include "prompt_send_fixture.h"

#include "controller/ai_assistant_controller/queue/ai_prompt_send_guard.h"
#include "services/message/ai_chat_message_snapshot_cache.h"
#include "support/console_capture.h"
#include "support/assistant_pieces.h"

namespace {

// Id and local path both derive from the name, so a test makes the file readable by inserting
// "/tmp/" plus the same name into stores.localFiles. For "a.png" the id is "att-a.png" and the
// path "/tmp/a.png".
ChatPendingAttachmentModel pending(const QString& name, const QString& mime = QStringLiteral("image/png"))
{
    ChatPendingAttachmentModel attachment;
    attachment.id = QStringLiteral("att-") + name;
    attachment.fileName = name;
    attachment.mimeType = mime;
    // The size is fixed and not tied to the bytes a test stores: "png" has three of them, "a" has
    // one.
    attachment.sizeBytes = 3;
    attachment.localPath = QStringLiteral("/tmp/") + name;
    return attachment;
}

} // namespace

class PromptSendTest : public PromptSendFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the next line takes the chat at index 0 and
        // needs the list to be filled.
        PromptSendFixture::SetUp();
        ChatSessionModel& c = AiAssistantChats::Testing(piecesOf(controller).chats()).chatList()[0];
        // The title must count as a default one, since the rename by the first prompt is checked
        // below. With a title of the user's own that check would not hold.
        c.title = QStringLiteral("Conversation 1");
    }
};

// One refusal: arrange spoils a state that would otherwise send, text is what is sent, and
// expected is the exact refusal. The name becomes part of the test's name, so it must be unique
// and hold no spaces or dashes.
struct GuardCase {
    const char* name;
    std::function<void(PromptSendTest&)> arrange;
    QString text;
    QString expected;
};

class PromptSendGuardTest : public PromptSendTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(PromptSendGuardTest, RefusesWithItsTextAndSendsNothing)
{
    // Runs after SetUp, so a row overrides the fixture's working defaults and has to set just what
    // it spoils.
    GetParam().arrange(*this);
    // A send answers with a refusal text, or with nullopt when the prompt was taken. Wrapping the
    // expected text makes a nullopt fail here as well.
    EXPECT_EQ(sendNow(GetParam().text), std::optional(GetParam().expected));
    // Neither a turn nor a saved message may exist after a refusal, so each guard has to answer
    // before the save and the launch.
    EXPECT_TRUE(starter.requests.isEmpty());
    EXPECT_TRUE(stores.saved.isEmpty());
}

// Used by two rows: once as the reason that must lose to the view-only text, once as the text that
// must come back word for word.
const QString indexing = QStringLiteral("Codebase indexing is still 40%. Please wait.");

// The refusals come from three places: fixed texts of the guard, fixed texts of the send step, and
// reasons handed through unchanged, which are the indexing and the balance text. Three spaces with
// no attachment count as nothing to send.
INSTANTIATE_TEST_SUITE_P(
    InOrder, PromptSendGuardTest,
    ::testing::Values(
        GuardCase{"NoOpenTab", [](PromptSendTest& t) { t.gate.openTab = false; }, "hi", AiPromptSendGuard::noConversation},
        GuardCase{"NothingToSend", [](PromptSendTest&) {}, "   ", AiPromptSendGuard::emptyMessage},
        GuardCase{"ViewOnlyBeforeTheIndex",
                  [](PromptSendTest& t) {
                      // Two conditions fail at once and the view-only text must win. If the index
                      // were checked first, this row would get the 40% text instead.
                      t.gate.mayEdit = false;
                      t.gate.indexReason = indexing;
                  },
                  "hi", AiPromptSendGuard::viewOnly},
        GuardCase{"IndexReasonUnchanged", [](PromptSendTest& t) { t.gate.indexReason = indexing; }, "hi", indexing},
        GuardCase{"NoSelectedChat",
                  [](PromptSendTest& t) { AiAssistantChats::Testing(piecesOf(t.controller).chats()).selectedChatId() = QString(); },
                  "hi", AiPromptSendGuard::noConversation},
        GuardCase{"DraftChatNotWritten",
                  [](PromptSendTest& t) {
                      // The selected chat is first marked as a draft and its write is then made to
                      // fail, so the refusal comes from storing the chat, before any message is
                      // saved.
                      t.chatSide.drafts.insert(QStringLiteral("c"));
                      t.chatSide.persistSucceeds = false;
                  },
                  "hi", AiAssistantPromptSend::draftPersistRefusal},
        GuardCase{"NoMessagesPathAndNoChatMade",
                  [](PromptSendTest& t) {
                      // The chat stays selected and only the project is missing, which separates
                      // this refusal from the one for no conversation.
                      t.controller.setSelectedProjectSource([] { return std::optional<ProjectModel>(); });
                  },
                  "hi", AiAssistantPromptSend::workspaceNotReadyRefusal},
        GuardCase{"NotSignedIn", [](PromptSendTest& t) { t.account.signedIn = false; }, "hi",
                  AiAssistantPromptSend::signInRefusal},
        GuardCase{"SelectionCannotChat",
                  [](PromptSendTest& t) {
                      // Auto and max mode are both turned off so that the selection is the unknown
                      // model id and nothing else.
                      AiAssistantComposer::Testing composer(piecesOf(t.controller).composer());
                      composer.autoModel() = false;
                      composer.maxMode() = false;
                      composer.selectedModelId() = QStringLiteral("no-such-model");
                  },
                  "hi", AiAssistantPromptSend::unsupportedModelRefusal},
        GuardCase{"BalanceTooLow", [](PromptSendTest& t) { t.account.insufficient = QStringLiteral("Top up first."); },
                  "hi", QStringLiteral("Top up first.")}),
    [](const ::testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

TEST_F(PromptSendTest, IdleTurnWithQueuedPromptsRefusesUnlessFromTheQueue)
{
    // The turn is made busy to let a prompt be queued, and streaming is then switched off. That
    // leaves the state under test: an idle turn with one prompt still waiting.
    makeBusy();
    ASSERT_TRUE(queue.enqueuePrompt(QStringLiteral("later"), chat));
    session().setStreaming(false);
    // A typed prompt would overtake "later", so it is refused while the queue holds something.
    EXPECT_EQ(sendNow(QStringLiteral("now")), std::optional(AiAssistantPromptSend::waitForQueueRefusal));
    // The second argument says that the prompt comes from the queue, which lifts the refusal;
    // otherwise the queue could not drain itself.
    EXPECT_EQ(sendNow(QStringLiteral("now"), true), std::nullopt);
    // One save for two calls: the refused prompt left nothing behind.
    EXPECT_EQ(stores.saved.size(), 1);
}

TEST_F(PromptSendTest, BusyTurnQueuesTheFollowUpAndClearsTheComposer)
{
    makeBusy();
    // The composer is filled beforehand so that the check for an empty one below shows that
    // queueing cleared it.
    AiAssistantComposerDraft::Testing(draft()).promptText() = QStringLiteral("follow up");
    // Queueing counts as taken, so there is no refusal text although nothing has been sent yet.
    EXPECT_EQ(sendNow(QStringLiteral("follow up")), std::nullopt);
    ASSERT_EQ(queue.queuedPromptCountForChat(chat), 1);
    EXPECT_EQ(queue.promptQueue().first().text, QStringLiteral("follow up"));
    EXPECT_TRUE(draft().promptText().isEmpty());
    // A queued prompt is not a message yet; it is held in the queue and the store stays untouched.
    EXPECT_TRUE(stores.saved.isEmpty());
}

TEST_F(PromptSendTest, SendSavesTheMessageLaunchesTheTurnAndEndsIt)
{
    session().setResumeFromDurableCheckpoint(true);
    AiAssistantComposerDraft::Testing(draft()).promptText() = QStringLiteral("Fix the header");
    // The blanks around the text are trimmed once for all uses: the saved message, the chat's new
    // title and the request all hold "Fix the header".
    EXPECT_EQ(sendNow(QStringLiteral("  Fix the header ")), std::nullopt);

    ASSERT_EQ(stores.saved.size(), 1);
    const MessageModel& message = stores.saved.first();
    EXPECT_EQ(message.content, QStringLiteral("Fix the header"));
    EXPECT_EQ(message.role, MessageRole::user);
    EXPECT_EQ(message.chatId, chat);
    EXPECT_EQ(message.projectId, QStringLiteral("p"));
    // The message is stored before the turn has answered, hence the pending status.
    EXPECT_EQ(message.assistantDeliveryStatus, MessageAssistantDeliveryStatus::pending);
    EXPECT_EQ(piecesOf(controller).chats().messages().size(), 1);
    // The first prompt renames a chat with a default title.
    ASSERT_EQ(chatSide.touches.size(), 1);
    EXPECT_EQ(chatSide.touches.first().second, std::optional(QStringLiteral("Fix the header")));

    ASSERT_EQ(starter.requests.size(), 1);
    EXPECT_EQ(starter.requests.first().user.text, QStringLiteral("Fix the header"));
    EXPECT_TRUE(starter.requests.first().user.attachments.isEmpty());
    EXPECT_FALSE(starter.requests.first().user.notes) << "no attachments, nothing to tell of them";
    // Comparing the whole list also catches a second binding or one for another chat.
    EXPECT_EQ(account.boundRates, QStringList{chat});
    EXPECT_TRUE(draft().promptText().isEmpty());
    EXPECT_FALSE(piecesOf(controller).turns().findTurn(chat)) << "the ended turn's session is released";
}

// The title is still "Conversation 1" from SetUp, so what prevents the rename here is the earlier
// message and not the title.
TEST_F(PromptSendTest, LaterPromptOnlyTouchesTheChat)
{
    MessageModel earlier;
    earlier.uid = QStringLiteral("m0");
    earlier.chatId = chat;
    earlier.role = MessageRole::user;
    earlier.content = QStringLiteral("first");
    // The message has to be in the list before the send, which otherwise would see a first prompt.
    piecesOf(controller).chats().setMessages({earlier});
    EXPECT_EQ(sendNow(QStringLiteral("second")), std::nullopt);
    ASSERT_EQ(chatSide.touches.size(), 1);
    // The second half of a touch is the new title; nullopt means that the chat is touched and
    // keeps its title.
    EXPECT_EQ(chatSide.touches.first().second, std::nullopt);
}

TEST_F(PromptSendTest, AttachmentsAreUploadedUnderTheMessageAndNamedInTheText)
{
    // The file name holds a space on purpose: it must be quoted in the text but stay as it is in
    // the storage path.
    stores.localFiles.insert(QStringLiteral("/tmp/shot 1.png"), QByteArray("png"));
    draft().setPendingAttachments({pending(QStringLiteral("shot 1.png"))});
    // An empty text is accepted here because an attachment is pending; without one it would be
    // refused as an empty message.
    EXPECT_EQ(sendNow(QString()), std::nullopt);
    ASSERT_EQ(stores.saved.size(), 1);
    const MessageModel& message = stores.saved.first();
    // With no typed text the content is just the mention. A name without blanks needs no quotes,
    // as "@a.txt" in a later test shows.
    EXPECT_EQ(message.content, QStringLiteral("@\"shot 1.png\""));
    ASSERT_EQ(message.attachments.size(), 1);
    // The path holds the message's uid, so the uid has to be fixed before the upload and stay the
    // same in the saved message.
    EXPECT_EQ(message.attachments.first().storagePath,
              QStringLiteral("Projects/p/Chats/c/attachments/") + message.uid + QStringLiteral("/shot 1.png"));
    // The agent gets the image from the byte cache, without a download, and
    // the request names it.
    ASSERT_EQ(starter.requests.first().images.size(), 1);
    EXPECT_EQ(starter.requests.first().user.attachments.size(), 1);
    EXPECT_TRUE(starter.requests.first().user.notes.value_or(QString()).contains(QStringLiteral("shot 1.png")))
        << qPrintable(starter.requests.first().user.notes.value_or(QString()));
    EXPECT_EQ(stores.downloads, 0);
}

// One failing upload of two files. When readable is false, b.png is missing from the local files
// and fails at the read; otherwise it is read and fails at the upload.
struct UploadCase {
    const char* name;
    bool readable;
    QString expected;
};

class PromptSendUploadTest : public PromptSendTest, public ::testing::WithParamInterface<UploadCase> {};

TEST_P(PromptSendUploadTest, FailureRestoresTheComposer)
{
    // The first file is readable in both rows, so the failure comes from the second and the send
    // has to give back the whole set.
    stores.localFiles.insert(QStringLiteral("/tmp/a.png"), QByteArray("a"));
    if (GetParam().readable)
        stores.localFiles.insert(QStringLiteral("/tmp/b.png"), QByteArray("b"));
    // Set in both rows, but the unreadable file fails before its upload is tried, so the read text
    // is the one returned.
    stores.failUploadsOf << QStringLiteral("/b.png");
    const QList<ChatPendingAttachmentModel> attached{pending(QStringLiteral("a.png")), pending(QStringLiteral("b.png"))};
    draft().setPendingAttachments(attached);
    EXPECT_EQ(sendNow(QStringLiteral("look")), std::optional(GetParam().expected));
    // Both attachments return in their old order, a.png included, although it was not the one that
    // failed.
    EXPECT_EQ(draft().pendingAttachments(), attached);
    EXPECT_EQ(draft().promptText(), QStringLiteral("look"));
    // A turn left streaming would make the next prompt go to the queue instead of being sent.
    EXPECT_FALSE(session().isStreaming());
    EXPECT_FALSE(session().isActiveTurn());
    EXPECT_TRUE(stores.saved.isEmpty());
}

// Each text names b.png, the file that failed, and not the first of the list.
INSTANTIATE_TEST_SUITE_P(
    Attachments, PromptSendUploadTest,
    ::testing::Values(UploadCase{"Unreadable", false, QStringLiteral("Could not read b.png.")},
                      UploadCase{"UploadFailed", true, QStringLiteral("Could not upload b.png. Check your connection.")}),
    [](const ::testing::TestParamInfo<UploadCase>& info) { return std::string(info.param.name); });

TEST_F(PromptSendTest, SaveBoundedAtTwentySecondsTakesTheMessageBack)
{
    stores.localFiles.insert(QStringLiteral("/tmp/a.png"), QByteArray("a"));
    draft().setPendingAttachments({pending(QStringLiteral("a.png"))});
    // With this gate set, the save waits on a future that the test settles by itself, so only the
    // clock can end the wait.
    stores.saveGate = SharedFuture<bool>();
    ConsoleCapture console;
    // Started without being run to its end, so that the test can look at the state while the save
    // hangs.
    auto result = startTask(send.sendPrompt(QStringLiteral("keep this")));
    // The send has to reach the save before the clock moves, as the bound runs from there.
    drainEvents();
    // 19.9 s lie just inside the bound; the 0.2 s added below bring it to 20.1 s and past it.
    clock.advance(std::chrono::milliseconds(19900));
    EXPECT_FALSE(*result) << "still waiting for the save";
    EXPECT_EQ(piecesOf(controller).chats().messages().size(), 1) << "shown before it is saved";
    clock.advance(std::chrono::milliseconds(200));
    drainEvents();
    ASSERT_TRUE(*result);
    // The outer value tells that the task has ended, the inner one is its refusal.
    EXPECT_EQ(**result, std::optional(AiAssistantPromptSend::saveFailedRefusal));
    EXPECT_TRUE(console.contains(QStringLiteral("ControllerAiAssistant.sendPrompt (persist user): ")));
    EXPECT_TRUE(piecesOf(controller).chats().messages().isEmpty());
    EXPECT_EQ(draft().promptText(), QStringLiteral("keep this"));
    EXPECT_EQ(draft().pendingAttachments().size(), 1) << "the uploaded attachments come back";
    EXPECT_FALSE(session().isStreaming());
    // The message has left the list, so the turn must not keep pointing at its id.
    EXPECT_FALSE(session().pendingTurnUserMessageId());
    EXPECT_TRUE(starter.requests.isEmpty());
    // The late save is allowed to finish, so that nothing still waits on the gate when the test
    // ends.
    stores.saveGate->settle(true);
    drainEvents();
}

// A stop at one await. composerRestored tells whether the text returns to the composer, launched
// whether the starter received a request before the stop.
struct StopCase {
    const char* name;
    std::function<void(PromptSendTest&)> arrange;
    bool composerRestored;
    bool launched;
};

class PromptSendStopTest : public PromptSendTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(PromptSendStopTest, IsWoundUpAndHoldsNothing)
{
    GetParam().arrange(*this);
    // A stop is the user's wish and not a refusal, so no text comes back wherever it hits.
    EXPECT_EQ(sendNow(QStringLiteral("go")), std::nullopt);
    EXPECT_EQ(!starter.requests.isEmpty(), GetParam().launched);
    // Once the save has begun the prompt is not put back in the composer; only a stop during the
    // upload gives it back.
    EXPECT_EQ(draft().promptText() == QStringLiteral("go"), GetParam().composerRestored);
    // The session may be gone or still be there but idle, and both will do.
    const AiActiveTurnSession* left = piecesOf(controller).turns().findTurn(QStringLiteral("c"));
    EXPECT_TRUE(!left || !left->isBusy()) << "the stopped turn holds nothing";
    EXPECT_FALSE(piecesOf(controller).turns().uiTurn().isStreaming());
    EXPECT_TRUE(piecesOf(controller).turns().isUserAbortedTurn(QStringLiteral("c"))) << "the mark stays until the next send";
}

// Sets nothing but the mark. The send has to notice it after its await and wind the turn up by
// itself.
void stopChat(PromptSendTest& t)
{
    piecesOf(t.controller).turns().markUserAbortedTurn(QStringLiteral("c"));
}

INSTANTIATE_TEST_SUITE_P(
    AtEachAwait, PromptSendStopTest,
    ::testing::Values(
        StopCase{"DuringTheUpload",
                 [](PromptSendTest& t) {
                     // The upload hook needs a readable attachment; with plain text there would be
                     // no upload to stop.
                     t.stores.localFiles.insert(QStringLiteral("/tmp/a.png"), QByteArray("a"));
                     t.draft().setPendingAttachments({pending(QStringLiteral("a.png"))});
                     t.stores.duringUpload = [&t] { stopChat(t); };
                 },
                 true, false},
        StopCase{"DuringTheSave",
                 [](PromptSendTest& t) {
                     // The save has already been asked for when the stop comes, but the launch
                     // still has to be skipped.
                     t.stores.duringSave = [&t] { stopChat(t); };
                 },
                 false, false},
        StopCase{"DuringThePreparation",
                 [](PromptSendTest& t) {
                     // The message is saved by now and the starter not yet called, so the stop
                     // falls between the two.
                     t.contextSide.duringCompaction = [&t] { stopChat(t); };
                 },
                 false, false},
        StopCase{"DuringTheTurn",
                 [](PromptSendTest& t) {
                     // The started turn is held open, so that it is the stop that ends it and not
                     // its own completion.
                     t.starter.holdTurns = true;
                     t.starter.duringStart = [&t](const AiTurnContext&) { stopChat(t); };
                 },
                 false, true}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST_F(PromptSendTest, FinalTextFromAttachmentTokensElseTheDefault)
{
    MessageAttachmentModel a;
    a.fileName = QStringLiteral("a.txt");
    MessageAttachmentModel b;
    b.fileName = QStringLiteral("b.txt");
    // The text is trimmed before the mention is added after one space: " see " with a.txt gives
    // "see @a.txt".
    EXPECT_EQ(AiAssistantPromptSend::finalizeOutgoingUserMessage({a}, QStringLiteral(" see ")),
              QStringLiteral("see @a.txt"));
    // Blanks without an attachment come out empty, which lets the caller tell that there is
    // nothing to send.
    EXPECT_EQ(AiAssistantPromptSend::finalizeOutgoingUserMessage({}, QStringLiteral("  ")), QString());
    EXPECT_EQ(AiAssistantPromptSend::defaultContentForAttachments({a}),
              QStringLiteral("Please review the attached file: a.txt"));
    // Two names switch the wording to "files" and are joined by a comma and a space.
    EXPECT_EQ(AiAssistantPromptSend::defaultContentForAttachments({a, b}),
              QStringLiteral("Please review the attached files: a.txt, b.txt"));
}

TEST_F(PromptSendTest, FirebaseNoteJoinsTheAgentTextOnce)
{
    // The note is trimmed as well, so its blanks do not reach the agent's text.
    send.setPendingFirebaseAgentNote(QStringLiteral("  note  "));
    // Reading the note also uses it up: the first call adds it after an empty line, and the second
    // returns its text unchanged.
    EXPECT_EQ(send.consumeFirebaseAgentNote(QStringLiteral("do it")), QStringLiteral("do it\n\nnote"));
    EXPECT_EQ(send.consumeFirebaseAgentNote(QStringLiteral("do it")), QStringLiteral("do it"));
}
