/*
 * Checks how mention tokens such as "@lib/main.dart" behave in the composer's field, in a sent
 * message and in the row of context chips. The field tests run a real composer bar over a fake
 * assistant: text goes in through the fake or by key presses, and the tests read back the field's
 * text, caret and pills. The rich text tests build the read-only view directly and compare its
 * measures with those of cloned documents. The chips row is filled in one call and inspected pill
 * by pill.
 */
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_mention_text.h"

#include "services/scrivel/frame_scheduler.h"
#include "support/ai/composer_bar_fakes.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_bar_widget.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_context_chips_row.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QtMath>

#include <memory>

namespace {

// The composer bar over fakes, with the field focused.
class MentionFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        assistant.values.selectedChatId = QStringLiteral("chat-1");
        bar = std::make_unique<AiAssistantComposerBarWidget>(assistant, queue);
        bar->resize(420, 300);
        bar->show();
        QApplication::setActiveWindow(bar.get());
        // Qt gives a widget keyboard focus only once its window is active, so the wait comes
        // before setFocus.
        EXPECT_TRUE(QTest::qWaitForWindowActive(bar.get()));
        field()->setFocus();
    }
    QPlainTextEdit* field() const { return bar->promptEditor(); }
    QString text() const { return bar->promptField()->text(); }
    int caret() const { return field()->textCursor().position(); }
    // Loads the text through the fake and its notification, as a change made by the assistant and
    // not as typing. The caret is set afterwards because its position has to exist in the new
    // text. textCursor() returns a copy, so the moved cursor must be handed back to the field. The
    // field may still move the caret: a position inside a token snaps to one of its edges.
    void setText(const QString& value, int at)
    {
        assistant.text = value;
        assistant.notify();
        QTextCursor cursor = field()->textCursor();
        cursor.setPosition(at);
        field()->setTextCursor(cursor);
    }
    QStringList pills() const
    {
        QStringList shown;
        for (const AiComposerMentionToken& token : bar->mentionField()->pills())
            shown.append(token.text);
        return shown;
    }

    ManualFrameScheduler frames;
    FakeComposerBarAssistant assistant;
    FakePromptQueueAssistant queue;
    // Declared last so that it is destroyed first, while the fakes it was built with still exist.
    std::unique_ptr<AiAssistantComposerBarWidget> bar;
};

} // namespace

TEST_F(MentionFieldTest, KeysTreatATokenAsOneUnit)
{
    // The token has 14 characters and starts at 4, so 18 is the caret just behind it. One
    // Backspace then takes all 14 and leaves the blanks on both sides, hence the two blanks in
    // "Fix  now" and the caret at 4.
    setText(QStringLiteral("Fix @lib/main.dart now"), 18);
    EXPECT_EQ(pills(), QStringList{"@lib/main.dart"});

    QTest::keyClick(field(), Qt::Key_Backspace);
    EXPECT_EQ(text(), QStringLiteral("Fix  now"));
    EXPECT_EQ(caret(), 4);
    EXPECT_EQ(assistant.text, QStringLiteral("Fix  now")); // the assistant holds the kept text
    // Undo brings the token back: what the rules removed, then the deleted character.
    QTest::keyClick(field(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(field(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), QStringLiteral("Fix @lib/main.dart now"));

    // Typing right behind a finished token must not lengthen it. The field puts a blank in first,
    // so one key moves the caret by two, from 14 to 16.
    setText(QStringLiteral("@lib/main.dart"), 14);
    QTest::keyClicks(field(), QStringLiteral("x"));
    EXPECT_EQ(text(), QStringLiteral("@lib/main.dart x"));
    EXPECT_EQ(caret(), 16);

    // The right arrow just before the token lands at its end in one step.
    setText(QStringLiteral("see @lib/main.dart"), 4);
    QTest::keyClick(field(), Qt::Key_Right);
    EXPECT_EQ(caret(), 18);
    // A click (or the program) inside the token snaps to an edge, so typing inside is impossible.
    QTest::keyClick(field(), Qt::Key_Left);
    EXPECT_EQ(caret(), 4);

    // A paste into the middle of a token passes as it is.
    setText(QStringLiteral("@lib/main.dart"), 14);
    QTextCursor cursor = field()->textCursor();
    cursor.setPosition(7);
    field()->setTextCursor(cursor); // snapped to an edge by the rules
    field()->insertPlainText(QStringLiteral("PASTE"));
    // Looks just for the pasted word in one piece. Position 7 lies halfway through the 14
    // characters, and the check holds whichever edge the caret snapped to.
    EXPECT_TRUE(text().contains(QStringLiteral("PASTE")));
}

TEST_F(MentionFieldTest, AQueryTypedInTheOpenMenuGrowsAndIsDrawnAsAPillOnceItReadsAsAToken)
{
    // With no entries to offer, the query can grow by typing alone and nothing is picked from the
    // menu.
    assistant.atItems = {};
    QTest::keyClicks(field(), QStringLiteral("see @fo"));
    EXPECT_TRUE(pills().isEmpty()); // "@fo" is still being typed
    QTest::keyClicks(field(), QStringLiteral("o/"));
    EXPECT_EQ(pills(), QStringList{"@foo/"});
    // Typing on extends the query instead of breaking it off with a blank.
    QTest::keyClicks(field(), QStringLiteral("b"));
    EXPECT_EQ(text(), QStringLiteral("see @foo/b"));
    // Backspace takes a single character here, although "@foo/" was already drawn as a pill. A
    // token still being typed is edited letter by letter, unlike the finished one that goes as a
    // whole.
    QTest::keyClick(field(), Qt::Key_Backspace);
    EXPECT_EQ(text(), QStringLiteral("see @foo/"));
}

TEST_F(MentionFieldTest, PillsTakeTheColoursOfTheirCategory)
{
    setText(QStringLiteral("a @lib/view/ b /this-project c"), 0);
    const QTextBlock block = field()->document()->firstBlock();
    // These are the layout's additional formats, laid over the text for drawing. The character
    // formats stored in the document are a separate thing, so the pills have to be looked for
    // here. "@lib/view/" starts at 2 and is 10 long.
    const QList<QTextLayout::FormatRange> formats = block.layout()->formats();
    ASSERT_EQ(formats.size(), 2);
    EXPECT_EQ(formats[0].start, 2);
    EXPECT_EQ(formats[0].length, 10);
    EXPECT_EQ(formats[0].format.background().color(),
              AiComposerChipStyle::colorsFor(AiComposerSlashCategory::folders).background.toQColor());
    EXPECT_EQ(formats[1].format.foreground().color(),
              AiComposerChipStyle::colorsFor(AiComposerSlashCategory::project).foreground.toQColor());
    EXPECT_EQ(formats[1].format.fontWeight(), QFont::DemiBold);
}

TEST(AiComposerMentionRichText, ASentMessageShowsPillsAndOnlyImageAttachmentsWithACopyOpen)
{
    MessageAttachmentModel shot;
    shot.fileName = QStringLiteral("shot.png");
    shot.mimeType = QStringLiteral("image/png");
    shot.storageUrl = QStringLiteral("https://files.example/shot.png");
    MessageAttachmentModel notes;
    notes.fileName = QStringLiteral("notes.txt");
    notes.mimeType = QStringLiteral("text/plain");
    notes.storageUrl = QStringLiteral("https://files.example/notes.txt");
    // Copied from the image and then stripped of its URL, so the stored copy is the one thing that
    // decides whether it has a preview.
    MessageAttachmentModel unsent = shot;
    unsent.fileName = QStringLiteral("later.png");
    unsent.storageUrl.clear();
    const QString text = QStringLiteral("see @shot.png and @notes.txt and @later.png in @lib/a.dart");
    AiComposerMentionRichText view(text, {shot, notes, unsent});
    EXPECT_EQ(view.toPlainText(), text);
    EXPECT_EQ(view.text(), text);
    EXPECT_TRUE(view.isReadOnly());

    // Adding 2 lands inside the token, past the "@" and the first letter: "@shot" begins at 4, so
    // position 6 is asked.
    const auto preview = view.previewAt(int(text.indexOf(QStringLiteral("@shot"))) + 2);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->storageUrl, shot.storageUrl);
    EXPECT_FALSE(view.previewAt(int(text.indexOf(QStringLiteral("@notes"))) + 2)); // not an image
    EXPECT_FALSE(view.previewAt(int(text.indexOf(QStringLiteral("@later"))) + 2)); // no copy to show
    EXPECT_FALSE(view.previewAt(int(text.indexOf(QStringLiteral("@lib"))) + 2));   // a file of the project

    QTextCursor cursor(view.document());
    // QTextCursor::charFormat() gives the format of the character before the position. One past
    // the start therefore reads the "@" itself, while the start would read the blank before it.
    cursor.setPosition(int(text.indexOf(QStringLiteral("@lib"))) + 1);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::DemiBold);
}

TEST(AiComposerMentionRichText, ItsMeasuresAreThoseOfAFreshCopyOfItsTextAtEveryWidth)
{
    const QString texts[] = {
        QStringLiteral("Make the header sticky and keep @lib/search.dart in it while the page scrolls."),
        QStringLiteral("short"),
        QStringLiteral("one\ntwo\n\nfour lines, the last of them long enough to wrap at a narrow width"),
    };
    // 300 and 60 come back after other widths, so a height kept from an earlier width would show
    // up as a wrong answer. Width 1 forces the tightest wrapping.
    const int widths[] = {300, 60, 300, 1, 900, 60};
    for (const QString& text : texts) {
        AiComposerMentionRichText view(text, {});
        // Lays out a clone, so that measuring for comparison leaves the view's own document alone.
        // The height is rounded up because a widget's height is a whole number of pixels.
        const auto fresh = [&](int width) {
            std::unique_ptr<QTextDocument> copy(view.document()->clone());
            copy->setTextWidth(width);
            return qCeil(copy->size().height());
        };
        std::unique_ptr<QTextDocument> ideal(view.document()->clone());
        EXPECT_EQ(view.sizeHint().width(), qCeil(ideal->idealWidth()) + 1) << qPrintable(text);
        for (int width : widths)
            EXPECT_EQ(view.heightForWidth(width), fresh(width)) << qPrintable(text) << " at " << width;
        // A changed text is measured anew.
        view.setPlainText(text + text + text);
        // The clone is taken anew at each call, so the expected heights follow the tripled text as
        // well.
        for (int width : widths)
            EXPECT_EQ(view.heightForWidth(width), fresh(width)) << qPrintable(text) << " tripled at " << width;
    }
}

TEST(AiComposerContextChipsRow, ChipsShowTheirLabelIconAndTooltipAndTakeNoSpaceWhenEmpty)
{
    AiComposerContextChipsRowWidget row;
    row.setContents({}, {});
    EXPECT_FALSE(row.isVisibleTo(nullptr));

    const AiComposerContextChip folder = AiComposerContextChip::fromExplorer(
        AiComposerSlashCategory::folders, AiComposerContextInjection::folder(QStringLiteral("lib/view")),
        QStringLiteral("lib\\view"));
    AiComposerContextChip absolute = folder;
    absolute.id = QStringLiteral("abs");
    absolute.category = AiComposerSlashCategory::files;
    absolute.path = QDir::homePath() + QStringLiteral("/work/app/lib/a.dart");
    ChatPendingAttachmentModel clip{QStringLiteral("a1"), QStringLiteral("clip.mp4"), QStringLiteral("video/mp4"), 3,
                                    QStringLiteral("/tmp/clip.mp4")};
    row.setContents({folder, absolute}, {clip});
    // Context chips come first and attachments after them, in the order given, which is what the
    // indexes below rely on.
    const QList<AiComposerChipPillWidget*> pills = row.pills();
    ASSERT_EQ(pills.size(), 3);
    EXPECT_EQ(pills[0]->label(), QStringLiteral("view"));
    EXPECT_EQ(pills[0]->iconName(), QStringLiteral("folder"));
    // The path was given with a backslash, and the tooltip shows it with a forward slash. The
    // label is its last part alone.
    EXPECT_EQ(pills[0]->toolTip(), QStringLiteral("lib/view"));
    EXPECT_NE(pills[1]->toolTip(), *absolute.path); // an absolute path is shown in its chat form
    EXPECT_EQ(pills[2]->iconName(), QStringLiteral("videocam"));
    EXPECT_EQ(folder.contextToken(), QStringLiteral("@lib/view/"));
}
