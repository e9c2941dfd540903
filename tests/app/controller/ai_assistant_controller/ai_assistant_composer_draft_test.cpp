// The live composer: drafts across chat switches, the typing debounce, the
// outgoing text, chips from the explorer, menus and drops, and attachments
// with their limits.

#include "controller/ai_assistant_controller/composer/ai_assistant_composer_draft.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "infra/pickers/chat_picked_file.h"
#include "services/ai/conversations/chat_attachment_helper.h"
#include "support/ai/composer_fakes.h"
#include "support/fake_clock.h"
#include "support/temp_tree.h"
#include "support/assistant_pieces.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Category = AiComposerSlashCategory;

// Runs the live composer against fake neighbours and a hand-driven clock. Chat "A" is selected
// before each test body starts, so edits go to the draft of "A" until a test moves the selection.
class ComposerDraft : public ::testing::Test {
protected:
    ComposerDraft() { neighbours.selected = "A"; }

    AiComposerContextChip fileChip(const QString& path)
    {
        return AiComposerContextChip::fromExplorer(Category::files, AiComposerContextInjection::file(path), path);
    }
    // The label is the part of the id after its last colon, so "file:lib/a.dart" gets the label
    // "lib/a.dart". A row without a path leaves `path` unset, which is how the command and project
    // rows are built.
    static AiComposerSlashItem row(const QString& id, Category category, const QString& insertText = {},
                                   std::optional<QString> path = std::nullopt)
    {
        AiComposerSlashItem item;
        item.id = id;
        item.category = category;
        item.label = id.section(':', -1);
        item.insertText = insertText;
        item.path = std::move(path);
        return item;
    }
    // Nothing is created at the path, so tests that attach such a file work from the size given
    // here. That lets a limit test claim more than 10 MB without writing it.
    ChatPickedFile picked(const QString& name, qint64 size = 3)
    {
        return ChatPickedFile{name, "/tmp/" + name, "text/plain", size};
    }
    // Keeps the order of the pending list and its repeats, so a comparison also checks order and
    // doubled entries.
    QStringList attachmentNames() const
    {
        QStringList names;
        for (const ChatPendingAttachmentModel& attachment : composer.pendingAttachments())
            names << attachment.fileName;
        return names;
    }
    // Chips are compared by token because the token is what ends up in the sent text. The order is
    // that of the composer's own list.
    QStringList chipTokens() const
    {
        QStringList tokens;
        for (const AiComposerContextChip& chip : composer.composerContextChips())
            tokens << chip.contextToken();
        return tokens;
    }

    // The order of these members matters. The composer is built from the neighbours and the clock
    // scope from the clock, and members are destroyed in reverse, so the composer goes first while
    // both fakes still exist.
    FakeClock clock;
    FakeClockScope clockScope{clock};
    FakeComposerDraftNeighbours neighbours;
    AiAssistantComposerDraft composer{neighbours};
};

} // namespace

TEST_F(ComposerDraft, DraftsFollowTheUserAcrossChatSwitches)
{
    composer.setPromptText("half a thought");
    composer.addExplorerTargetToPrompt(ProjectExplorerTargetKind::file, "lib/main.dart");
    ASSERT_EQ(composer.attachPickedFiles({picked("a.txt")}), std::nullopt);
    composer.setPromptText("half a thought, more"); // every edit keeps the selected chat's draft current
    // The last edit changed the text alone, yet the stored draft holds the attachment too: a save
    // covers the whole composer, not just the field that changed.
    EXPECT_EQ(composer.draftStore().load("A").attachments.size(), 1);

    // A → B: A is stashed, B (no draft) shows the empty composer; the field's reset is dropped.
    neighbours.switching = true;
    // The stash has to come first, while the composer still shows A. Then the selection moves, and
    // the apply step replaces the live text, chips and attachments with those of B.
    composer.stashComposerDraftForChat("A");
    neighbours.selected = "B";
    composer.applyComposerDraftForChat("B");
    composer.setPromptText("");
    // With the flag down, edits count as typing again, so the next text is kept as B's draft and
    // is found there after the switch back.
    neighbours.switching = false;
    EXPECT_TRUE(composer.promptText().isEmpty());
    EXPECT_TRUE(composer.composerContextChips().isEmpty());
    EXPECT_TRUE(composer.pendingAttachments().isEmpty());
    composer.setPromptText("for B");

    // B → A: everything of A comes back, and B keeps its own draft.
    composer.stashComposerDraftForChat("B");
    neighbours.selected = "A";
    composer.applyComposerDraftForChat("A");
    EXPECT_EQ(composer.promptText(), "half a thought, more");
    EXPECT_EQ(chipTokens(), QStringList{"@lib/main.dart"});
    EXPECT_EQ(attachmentNames(), QStringList{"a.txt"});
    EXPECT_EQ(composer.draftStore().load("B").text, "for B");

    // Clearing another chat's draft leaves the live composer alone; the selected one's clears it.
    composer.clearComposerDraftForChat("B");
    EXPECT_FALSE(composer.draftStore().contains("B"));
    EXPECT_EQ(composer.promptText(), "half a thought, more");
    composer.clearComposerDraftForChat("A");
    EXPECT_TRUE(composer.promptText().isEmpty() && composer.pendingAttachments().isEmpty());

    // Edits of a queued prompt are not a draft; a new draft chat takes over what was typed.
    neighbours.editingQueued = true;
    // The text reaches the live composer but not the store. A's draft was cleared just above, so
    // finding none afterwards shows that this edit was not saved under the selected chat.
    composer.setPromptText("queued edit");
    EXPECT_FALSE(composer.draftStore().contains("A"));
    neighbours.editingQueued = false;
    // Works from the live composer and not from a stored draft: "queued edit" was not stored for
    // A, and still it arrives under the new id.
    composer.carryLiveComposerDraftToChat("new-draft");
    EXPECT_EQ(composer.draftStore().load("new-draft").text, "queued edit");
}

TEST_F(ComposerDraft, TypingRefreshesTheUsageChipOnce700MsAfterTheLastKey)
{
    // Ten keys come 60 ms apart, and each one restarts the 700 ms wait. The loop also advances 60
    // ms after the last key, so 639 ms more makes 699 with no refresh, and one further millisecond
    // makes 700 and fires it.
    for (int i = 1; i <= 10; ++i) {
        composer.setPromptText(QString(i, u'x'), false);
        clock.advance(60ms);
    }
    EXPECT_EQ(neighbours.usageChipRefreshes, 0);
    EXPECT_EQ(neighbours.notifications, 0) << "per-keystroke edits never notify the whole panel";
    clock.advance(639ms);
    EXPECT_EQ(neighbours.usageChipRefreshes, 0);
    clock.advance(1ms);
    EXPECT_EQ(neighbours.usageChipRefreshes, 1);
    EXPECT_EQ(composer.draftStore().load("A").text, QString(10, u'x'));

    // The same text again: the draft is saved, nothing is notified or scheduled.
    composer.draftStore().clear("A");
    composer.setPromptText(QString(10, u'x'), false);
    EXPECT_TRUE(composer.draftStore().contains("A"));
    EXPECT_FALSE(AiAssistantComposerDraft::Testing(composer).promptDraftNotifyPending());

    // A notifying edit cancels a pending refresh.
    composer.setPromptText("y", false);
    // Without the second argument the edit notifies the panel. It also drops the refresh that "y"
    // scheduled, so a full second later the count is still the 1 from the first part of the test.
    composer.setPromptText("yz");
    EXPECT_EQ(neighbours.notifications, 1);
    clock.advance(1s);
    EXPECT_EQ(neighbours.usageChipRefreshes, 1);
}

TEST_F(ComposerDraft, OutgoingTextAppendsChipTokensTheTextLacks)
{
    struct Case {
        const char* text;
        QStringList chipPaths;
        bool includeChips;
        const char* outgoing;
    };
    // Traced for the third row: " fix it " is trimmed, then each missing token is added after a
    // blank, and the path containing a blank is put in quotes. In the first row nothing is left
    // after trimming, so the token stands without a leading blank.
    const Case cases[] = {
        {"  ", {"lib/main.dart"}, true, "@lib/main.dart"},
        {"see @lib/main.dart", {"lib/main.dart"}, true, "see @lib/main.dart"},
        {" fix it ", {"lib/a.dart", "lib/my view.dart"}, true, "fix it @lib/a.dart @\"lib/my view.dart\""},
        {"fix it", {"lib/a.dart"}, false, "fix it"},
        {"", {}, true, ""},
    };
    for (const Case& c : cases) {
        // Drops the chips of the previous row. Without it they would add their tokens to this
        // row's text and spoil the size check.
        composer.clearComposerDraftForChat("A");
        for (const QString& path : c.chipPaths)
            composer.addComposerContextChip(fileChip(path));
        // The text is passed in and is not taken from the prompt field, which stays empty here.
        // Composing changes nothing in the composer, so it can be called before it is certain that
        // the send goes ahead.
        EXPECT_EQ(composer.composeOutgoingUserMessage(c.text, c.includeChips), c.outgoing) << c.text;
        EXPECT_EQ(composer.composerContextChips().size(), c.chipPaths.size()) << "chips stay until the send takes them";
    }
    // A chip without a token (a command) adds nothing; the project scope adds its fixed token.
    composer.clearComposerDraftForChat("A");
    composer.addExplorerTargetToPrompt(ProjectExplorerTargetKind::root, "");
    composer.addComposerContextChip(AiComposerContextChip::fromSlashItem(row("cmd:polish", Category::commands)));
    EXPECT_EQ(composer.composeOutgoingUserMessage("go"), "go /this-project");
    // Neither chip names a path: the project scope was added with an empty one and the command row
    // has none. The path list therefore skips them instead of holding empty strings.
    EXPECT_TRUE(composer.composerContextChipPaths().isEmpty());
}

TEST_F(ComposerDraft, ChipsFromTheExplorerAndTheMenusAreNeverDoubled)
{
    composer.addExplorerTargetToPrompt(ProjectExplorerTargetKind::file, "lib/main.dart");
    composer.addExplorerTargetToPrompt(ProjectExplorerTargetKind::file, "lib/main.dart");
    composer.addExplorerTargetToPrompt(ProjectExplorerTargetKind::folder, "lib");
    composer.addExplorerTargetToPrompt(ProjectExplorerTargetKind::root, "");
    composer.setPromptText("use /thi");
    // Offsets 4 to 8 cover "/thi", the trigger with what was typed after it. The row stands for
    // the same project scope as the root target added above, so the chip list does not grow.
    composer.applyComposerSlashSelection(row("project:all", Category::project), 4, 8);
    EXPECT_EQ(chipTokens(), (QStringList{"@lib/main.dart", "@lib/", "/this-project"}));
    EXPECT_EQ(composer.composerContextChipPaths(), (QStringList{"lib/main.dart", "lib/"}));

    // A file row: its token takes the trigger's place, a blank after it, and
    // a chip is added; the sent text keeps the mention where it was written.
    const struct {
        const char* text;
        int start, end;
        const char* after;
    } picks[] = {
        {"fix @a the\tbug", 4, 6, "fix @lib/a.dart the\tbug"},
        {"fix @a", 4, 6, "fix @lib/a.dart "},
        {"@a is too dark", 0, 2, "@lib/a.dart is too dark"},
    };
    for (const auto& pick : picks) {
        composer.setPromptText(pick.text);
        composer.applyComposerSlashSelection(row("file:lib/a.dart", Category::files, {}, QString("lib/a.dart")),
                                             pick.start, pick.end);
        EXPECT_EQ(composer.promptText(), pick.after) << pick.text;
        EXPECT_EQ(chipTokens().last(), "@lib/a.dart");
    }
    EXPECT_EQ(composer.composeOutgoingUserMessage(composer.promptText()),
              "@lib/a.dart is too dark @lib/main.dart @lib/ /this-project")
        << "only the chips the text does not name are added at its end (a file in it does not name its folder)";

    // A command row: the trigger becomes its insert text, no chip; offsets are clamped.
    composer.setPromptText("/exp");
    const qsizetype chips = composer.composerContextChips().size();
    // The range is clamped to the text: -3 becomes 0 and 99 becomes 4, the length of "/exp", so
    // the whole prompt is replaced.
    composer.applyComposerSlashSelection(row("cmd:explain", Category::commands, "Explain this code"), -3, 99);
    EXPECT_EQ(composer.promptText(), "Explain this code");
    EXPECT_EQ(composer.composerContextChips().size(), chips);
    // Each selection is reported, including the project row whose chip was already there and the
    // same file picked three times. The check against doubles concerns the chips, not this report.
    EXPECT_EQ(neighbours.picks, (QStringList{"project:all", "file:lib/a.dart", "file:lib/a.dart", "file:lib/a.dart",
                                             "cmd:explain"}));

    const QString chipId = composer.composerContextChips().first().id;
    const int before = neighbours.notifications;
    // An unknown id changes nothing and so must not notify. Removing a real chip notifies exactly
    // once, and the next chip, the folder, moves to the front.
    composer.removeComposerContextChip("no such chip");
    EXPECT_EQ(neighbours.notifications, before);
    composer.removeComposerContextChip(chipId);
    EXPECT_EQ(neighbours.notifications, before + 1);
    EXPECT_EQ(chipTokens().first(), "@lib/");
}

TEST_F(ComposerDraft, DropsBecomeChipsOrAttachments)
{
    QTemporaryDir project;
    QTemporaryDir outside;
    writeTreeFile(project.filePath("lib/view/home.dart"));
    writeTreeFile(project.filePath("README.md"));
    writeTreeFile(outside.filePath("photo.png"));
    QDir().mkpath(outside.filePath("assets"));
    // The root ends in a slash while the project path compared with it below does not. Both
    // spellings have to count as the same folder.
    neighbours.root = project.path() + "/";

    // An empty string means the project root itself and an unset value means outside the project.
    // Callers must tell the two apart, since an empty result is a valid path here.
    EXPECT_EQ(composer.projectRelativePath(project.path()), QString());
    // The separators are all turned into backslashes, those of the root part included, and the
    // result still comes back with forward slashes. The file does not have to exist.
    EXPECT_EQ(composer.projectRelativePath(project.filePath("lib\\x.dart").replace('/', '\\')), "lib/x.dart");
    EXPECT_EQ(composer.projectRelativePath(outside.path()), std::nullopt);

    // Dropping nothing counts as success, while a list in which no entry can be used, here a blank
    // and a missing path, gives an error text.
    EXPECT_EQ(composer.attachDroppedPaths({}), std::nullopt);
    EXPECT_EQ(composer.attachDroppedPaths({" ", project.filePath("missing")}), "Could not add the dropped item(s).");

    // Inside the project: the root, a folder (ending in /) and a file, in drop order after the root.
    EXPECT_EQ(composer.attachDroppedPaths({project.filePath("lib/view"), project.path(), project.filePath("README.md")}),
              std::nullopt);
    EXPECT_EQ(chipTokens(), (QStringList{"/this-project", "@lib/view/", "@README.md"}));

    // Outside: a folder is a chip at once; a file is attached, twice as two entries.
    EXPECT_EQ(composer.attachDroppedPaths({outside.filePath("assets")}), std::nullopt);
    // A folder outside the project has no relative path, so its token carries the full one, with
    // the same closing slash as a project folder.
    EXPECT_EQ(chipTokens().last(), "@" + outside.filePath("assets") + "/");
    EXPECT_EQ(composer.attachDroppedPaths({outside.filePath("photo.png")}), std::nullopt);
    EXPECT_EQ(composer.attachDroppedPaths({outside.filePath("photo.png")}), std::nullopt);
    EXPECT_EQ(attachmentNames(), (QStringList{"photo.png", "photo.png"}));
    EXPECT_EQ(composer.pendingAttachments()[0].mimeType, "image/png");
    // Removal goes by id, so two entries for the same file need different ids. Otherwise removing
    // one of them could not leave the other in place.
    EXPECT_NE(composer.pendingAttachments()[0].id, composer.pendingAttachments()[1].id);

    // The "max 10 MB" the message promises holds: a larger file is refused, a smaller one beside it is kept.
    const QString large = outside.filePath("large.mov");
    QFile file(large);
    // Resizing makes the file one byte too large without writing any content, which tests the
    // exact edge of the limit.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(ChatAttachmentHelper::maxAttachmentBytes + 1));
    file.close();
    const QString refused = "Could not attach the dropped file(s). Check size (max 10 MB) and try again.";
    EXPECT_EQ(composer.attachDroppedPaths({large}), refused);
    // A returned text does not mean that nothing was attached. The photo beside the refused file
    // is kept, which makes three entries.
    EXPECT_EQ(composer.attachDroppedPaths({large, outside.filePath("photo.png")}), refused);
    EXPECT_EQ(attachmentNames(), (QStringList{"photo.png", "photo.png", "photo.png"}));

    composer.removePendingAttachment(composer.pendingAttachments()[1].id);
    composer.removePendingAttachment("not pending");
    EXPECT_EQ(attachmentNames().size(), 2);
}

TEST_F(ComposerDraft, AttachmentLimitsAndTheirTexts)
{
    // The shipped limit means none: any number of files, no text.
    QList<ChatPickedFile> many;
    for (int i = 0; i < 40; ++i)
        many << picked(QString("f%1.txt").arg(i));
    EXPECT_EQ(composer.attachPickedFiles(many), std::nullopt);
    EXPECT_EQ(composer.pendingAttachments().size(), 40);

    composer.clearComposerDraftForChat("A");
    // With a limit of 2 and one file pending there is room for 2 - 1 = 1 more. Of the next two
    // files the first is taken and the second is named in the text. Once no room is left, a
    // different text is used.
    AiAssistantComposerDraft::Testing(composer).attachmentLimit() = 2;
    composer.attachPickedFiles({picked("one.txt")});
    EXPECT_EQ(composer.attachPickedFiles({picked("two.txt"), picked("three.txt")}),
              "Only 1 more file(s) could be added (limit 2).");
    EXPECT_EQ(composer.attachPickedFiles({picked("four.txt")}), "You can attach up to 2 files per message.");
    EXPECT_EQ(attachmentNames(), (QStringList{"one.txt", "two.txt"}));

    // Over 10 MB is refused from the picker too, whatever the count limit says.
    composer.clearComposerDraftForChat("A");
    // Zero turns the count limit off, so the size check alone decides here: the large file is
    // refused and the small one beside it is attached.
    AiAssistantComposerDraft::Testing(composer).attachmentLimit() = 0;
    EXPECT_EQ(composer.attachPickedFiles({picked("big.mov", ChatAttachmentHelper::maxAttachmentBytes + 1),
                                          picked("small.txt")}),
              "Some file(s) are larger than 10 MB and were not attached.");
    EXPECT_EQ(attachmentNames(), QStringList{"small.txt"});
}

TEST_F(ComposerDraft, AnAbortedSendPutsItsMessageBack)
{
    composer.setPromptText("being sent");
    const ChatPendingAttachmentModel uploading{"u1", "a.png", "image/png", 3, "/tmp/a.png"};
    const int focus = composer.composerFocusRequestCount();
    // The text handed back replaces whatever the field holds, here "being sent". The attachments
    // return to the live composer and to the stored draft of the chat, so a chat switch right
    // afterwards does not lose them.
    composer.restoreOutgoingDraftOnAbort("A", {uploading}, "typed text");
    EXPECT_EQ(composer.promptText(), "typed text");
    EXPECT_EQ(composer.pendingAttachments(), QList<ChatPendingAttachmentModel>{uploading});
    EXPECT_EQ(composer.draftStore().load("A").attachments.size(), 1);
    // Focus requests are counted, not flagged, so two requests in a row can be told apart. The
    // test therefore compares with the count taken before the call.
    EXPECT_EQ(composer.composerFocusRequestCount(), focus + 1);
    EXPECT_EQ(neighbours.abortedChats, QStringList{"A"});

    // The error clears once, at once.
    composer.clearComposerError();
    // With no error set, clearing has nothing to do and must not notify. The same holds for the
    // second of the two clears below.
    EXPECT_EQ(neighbours.immediateNotifications, 0);
    composer.setComposerError(QString("Could not send"), QString("send_failed"));
    composer.clearComposerError();
    composer.clearComposerError();
    EXPECT_EQ(neighbours.immediateNotifications, 1);
    EXPECT_FALSE(composer.composerErrorCode());

    composer.setVideoKeyframeVisionOptIn(true);
    composer.setVideoKeyframeVisionOptIn(true);
    EXPECT_TRUE(composer.videoKeyframeVisionOptIn());
}

TEST(ComposerDraftInController, TheControllerKeepsTheSelectedChatsDraft)
{
    ControllerAiAssistant controller;
    controller.setSelectedProjectSource([] { return std::optional<ProjectModel>(); });
    // Sets the selected id straight on the field, so no chat has to be listed or opened for the
    // draft to be stored under "c1".
    AiAssistantChats::Testing(piecesOf(controller).chats()).selectedChatId() = QString("c1");
    piecesOf(controller).composerDraft().setPromptText("typed");
    EXPECT_EQ(piecesOf(controller).composerDraft().draftStore().load("c1").text, "typed");
    // The cache for attachment bytes holds 64 * 1024 * 1024 = 67,108,864 bytes.
    EXPECT_EQ(piecesOf(controller).composerDraft().attachmentBytes().capacityBytes(), 64LL * 1024 * 1024);
}
