// The document controller's model: readers over the rope and a dirty typing
// buffer, the offset conversions, the three selection setters, file binding,
// scrolling requests, the text cache and disposal.

#include "controller_fixture.h"

#include "infra/file_system/file_system_exception.h"
#include "kernels/text_store/scalar_rope.h"
#include "kernels/text_store/scalar_text.h"
#include "services/scrivel/scalar_offsets.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using DocumentModelTest = ControllerFixture;

TEST_F(DocumentModelTest, EmptyAndTwoLineDocuments)
{
    EXPECT_EQ(controller->document().length(), 0);
    EXPECT_EQ(controller->document().lineCount(), 1);
    EXPECT_EQ(controller->document().getLineText(0), "");
    EXPECT_EQ(controller->document().text(), "");

    controller->setText("ab\ncd");
    // Setting a text leaves the caret at its end, offset 5. Later tests rely on this as their
    // starting selection.
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(5)));
    EXPECT_EQ(controller->document().lineCount(), 2);
    EXPECT_EQ(controller->document().getLineStartOffset(1).value(), 3);
    // Offset 2 is the line break itself, which belongs to the line it ends.
    EXPECT_EQ(controller->document().getLineAtOffset(ScalarOffset(2)), 0);
    EXPECT_EQ(lastChange.range, (TextRange{ScalarOffset(0), ScalarOffset(5)}));
    EXPECT_TRUE(lastChange.has(ScrivelChange::text));
    EXPECT_EQ(notifications, 1);
}

// Typed characters wait in a buffer for one line while the rope keeps the old text. Every reader
// must present both as one document, shifting whatever lies after the buffered line.
TEST_F(DocumentModelTest, ReadersPresentADirtyTypingBuffer)
{
    controller->setText("l0\nl1\nl2\nline three\nl4\nl5");
    // Both figures are taken before typing, so the checks below can state the shift as the two
    // buffered characters.
    const qint64 ropeLength = controller->document().length();
    const qint64 ropeLineFour = controller->document().getLineStartOffset(4).value();

    // Two characters typed into line 3, still in the buffer.
    controller->document().typeIntoBuffer(ScalarOffset(12), "XY");
    // The test stores the caret itself, two past the insertion at 12.
    controller->view().storeSelection(TextSelection::collapsed(ScalarOffset(14)));

    EXPECT_EQ(documentInternals().rope().getText(), "l0\nl1\nl2\nline three\nl4\nl5");
    EXPECT_EQ(controller->document().length(), ropeLength + 2);
    EXPECT_EQ(controller->document().lineCount(), 6);
    EXPECT_EQ(controller->document().getLineText(3), "linXYe three");
    EXPECT_EQ(controller->document().getLineText(4), "l4");
    EXPECT_EQ(controller->document().getLineStartOffset(3).value(), 9);
    EXPECT_EQ(controller->document().getLineStartOffset(4).value(), ropeLineFour + 2);
    EXPECT_EQ(controller->document().getLineAtOffset(ScalarOffset(21)), 3); // end of the buffered line
    EXPECT_EQ(controller->document().getLineAtOffset(ScalarOffset(22)), 4);
    EXPECT_EQ(controller->document().getLineAtOffset(ScalarOffset(2)), 0);
    EXPECT_EQ(controller->document().text(), "l0\nl1\nl2\nlinXYe three\nl4\nl5");
    // The buffer starts where its line starts, at 9, so the caret at 14 is 5 characters into it.
    EXPECT_EQ(controller->selection().extentOffset - controller->document().bufferStartOffset(), 5);

    // A new text drops the buffer: the pending flush writes nothing into it.
    controller->setText("fresh");
    // Goes well past the 100 ms flush delay. A flush left over from the old text would now alter
    // the new one.
    advance(200);
    EXPECT_EQ(controller->document().text(), "fresh");
    EXPECT_EQ(documentInternals().rope().getText(), "fresh");
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(5)));
}

TEST_F(DocumentModelTest, TheFlushWritesTheBufferAndItsSelectionOnce)
{
    controller->setText("one\ntwo");
    controller->document().typeIntoBuffer(ScalarOffset(7), "!");
    controller->view().storeSelection(TextSelection::collapsed(ScalarOffset(8)));
    // The flush is due 100 ms after typing: at 99 the rope is unchanged, one millisecond later it
    // holds the new character.
    advance(99);
    EXPECT_EQ(documentInternals().rope().getText(), "one\ntwo");
    advance(1);
    EXPECT_EQ(documentInternals().rope().getText(), "one\ntwo!");
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(8)));
    EXPECT_FALSE(controller->document().bufferedLine().has_value());
    // The flush leaves a pending change naming the line it wrote, ready for the next notification.
    EXPECT_EQ(pending().line, 1);
}

// The text has three scalars but four UTF-16 units, as the emoji takes a surrogate pair. The
// letter b is therefore scalar 2 and UTF-16 position 3.
TEST(ScalarOffsetTest, ConvertsAroundASurrogatePair)
{
    const QString text = QString("a") + QString::fromUcs4(U"\U0001F600") + "b";
    struct Case {
        // Read as a scalar offset by the first and third conversion and as a UTF-16 position by
        // the second. Values outside the text are clamped: -1 gives 0, and 9 gives 4 units or 3
        // scalars.
        qint64 in;
        qint64 toUtf16;
        qint64 fromUtf16;
        qint64 stringIndex;
    };
    const Case cases[] = {
        {-1, 0, 0, 0},
        {0, 0, 0, 0},
        {1, 1, 1, 1},
        {2, 3, 2, 3}, // UTF-16 position 2 lies inside the pair: the scalar after it
        {3, 4, 2, 4},
        {4, 4, 3, 4},
        {9, 4, 3, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScalarOffsets::scalarToUtf16Offset(text, c.in), c.toUtf16) << c.in;
        EXPECT_EQ(ScalarOffsets::utf16ToScalarOffset(text, c.in), c.fromUtf16) << c.in;
        EXPECT_EQ(ScalarOffsets::scalarToStringIndex(text, c.in), c.stringIndex) << c.in;
    }
}

TEST_F(DocumentModelTest, SelectionSettersClampOrNotAndStayQuietWhenEqual)
{
    struct Case {
        const char* name;
        // A pointer to member lets the three setters run through the same steps.
        void (ScrivelController::*setter)(const TextSelection&);
        TextSelection expected;
        bool reveals;
    };
    // The text is 3 characters long and the requested end is 10. The plain setter stores 10 as
    // given, the other two clamp it to 3, and only the immediate one asks for the caret to be
    // revealed.
    const Case cases[] = {
        {"selection=", &ScrivelController::setSelection, TextSelection{ScalarOffset(1), ScalarOffset(10)}, false},
        {"setSelectionSilently", &ScrivelController::setSelectionSilently, TextSelection{ScalarOffset(1), ScalarOffset(3)}, false},
        {"setSelectionImmediately", &ScrivelController::setSelectionImmediately, TextSelection{ScalarOffset(1), ScalarOffset(3)}, true},
    };
    for (const Case& c : cases) {
        // Also puts the caret back at 3. Without this the third case would start from the second
        // one's result, an equal selection that notifies nobody.
        controller->setText("abc");
        // Switched on so that the setter can be seen switching it off.
        controller->language().setActivelyEditing(true);
        // Setting the text has notified already, and only the setter's own notification is to be
        // counted.
        notifications = 0;

        (controller.get()->*c.setter)(TextSelection{ScalarOffset(1), ScalarOffset(10)});
        EXPECT_EQ(controller->selection(), c.expected) << c.name;
        EXPECT_EQ(lastChange.revealCaretImmediately, c.reveals) << c.name;
        EXPECT_TRUE(lastChange.has(ScrivelChange::selection)) << c.name;
        EXPECT_FALSE(controller->language().activelyEditing()) << c.name;
        EXPECT_EQ(notifications, 1) << c.name;

        (controller.get()->*c.setter)(controller->selection());
        EXPECT_EQ(notifications, 1) << c.name << ": an equal selection notifies nobody";
    }
}

TEST_F(DocumentModelTest, ASelectionSetterWritesTheTypingBufferOut)
{
    controller->setText("abc");
    controller->document().typeIntoBuffer(ScalarOffset(2), "X");
    controller->view().storeSelection(TextSelection::collapsed(ScalarOffset(3)));
    // No time passes on the clock, so it is the setter that writes the buffer out. Its caret at 0
    // then replaces the 3 stored while typing.
    controller->setSelectionSilently(TextSelection::collapsed(ScalarOffset(0)));
    EXPECT_EQ(documentInternals().rope().getText(), "abXc");
    EXPECT_FALSE(controller->document().hasDirtyBuffer());
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(0)));
}

TEST_F(DocumentModelTest, ScrollToLineNeedsARenderBoxAndALineOfTheDocument)
{
    controller->setText("a\nb");
    // The inner catch checks the message and throws again for the outer check. The type alone
    // would not do, since std::out_of_range is also a std::logic_error.
    EXPECT_THROW(
        {
            try {
                controller->scrollToLine(0);
            } catch (const std::logic_error& error) {
                EXPECT_STREQ(error.what(), "Bad state: Editor is not initialized");
                throw;
            }
        },
        std::logic_error);

    QList<std::pair<qint64, bool>> asked;
    // Installing a handler is enough to make scrolling available; no render box is needed here.
    controller->view().setScrollToLineHandler([&](qint64 line, bool flash) { asked.append({line, flash}); });
    EXPECT_THROW(controller->scrollToLine(2), std::out_of_range);
    EXPECT_THROW(controller->scrollToLine(-1), std::out_of_range);
    controller->scrollToLine(1, false);
    // Exactly one entry shows that the two rejected lines never reached the handler.
    EXPECT_EQ(asked, (QList<std::pair<qint64, bool>>{{1, false}})) << "scrolled without flashing the line";
}

TEST_F(DocumentModelTest, AFailedFileReadKeepsTheBoundPathAndTheText)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath("main.dart");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("void main() {}\n");
    // Closing writes out buffered data, so the controller reads the complete file.
    file.close();

    controller->setOpenedFile(path);
    EXPECT_EQ(controller->document().text(), "void main() {}\n");
    EXPECT_EQ(controller->document().openedFilePath(), path);

    // The read fails while another file is bound. Path and text must both stay as they were,
    // otherwise the old text could be paired with the new path.
    EXPECT_THROW(controller->setOpenedFile(QDir(folder.path()).filePath("missing.dart")), FileSystemException);
    EXPECT_EQ(controller->document().openedFilePath(), path);
    EXPECT_EQ(controller->document().text(), "void main() {}\n");
}

TEST_F(DocumentModelTest, BindingComparesCanonicalPaths)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath("a.txt");
    QFile file(path);
    // Opening for writing creates the file, which must exist for its canonical path to be
    // resolved.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString link = QDir(folder.path()).filePath("link.txt");
    ASSERT_TRUE(QFile::link(path, link));

    EXPECT_FALSE(controller->document().isBoundToFile(path));
    controller->document().bindOpenedFile(path);
    EXPECT_TRUE(controller->document().isBoundToFile(path));
    // The link has a different name but leads to the same file, so a plain comparison of path
    // strings would fail here.
    EXPECT_TRUE(controller->document().isBoundToFile(link));
    EXPECT_FALSE(controller->document().isBoundToFile(""));
    EXPECT_FALSE(controller->document().isBoundToFile(QDir(folder.path()).filePath("b.txt")));
}

TEST_F(DocumentModelTest, TheTextIsAssembledOncePerVersionAndNotForEveryNotification)
{
    controller->setText("abc");
    controller->setSelection(TextSelection::collapsed(ScalarOffset(1)));
    // The change watcher ran twice without an open document: nothing was
    // assembled.
    EXPECT_EQ(controller->document().cachedTextVersion(), -1);

    // With a document marked open, the change watcher needs the text, so the next edit's
    // notification assembles and caches it.
    ScrivelLanguageSession::Testing(controller->language()).setDocumentOpen(true);
    insertAt(3, "d");
    EXPECT_EQ(controller->document().cachedTextVersion(), controller->document().version());
    const QString first = controller->document().text();
    controller->setSelection(TextSelection::collapsed(ScalarOffset(0)));
    // Equal data pointers mean the cached string was handed out again, not an equal copy. The
    // variable first keeps that buffer alive, so a rebuilt string could not reuse its address.
    // Moving the caret leaves the version as it is.
    EXPECT_EQ(controller->document().text().constData(), first.constData());
    EXPECT_EQ(ScrivelLanguageSession::Testing(controller->language()).previousText(), "abcd");
}

// A file read into a rope is taken with its nodes shared: the document's edits
// must never reach the snapshot the reader (and the session) still hold, and
// the lines must read right around the shared leaves' edges after each edit.
TEST_F(DocumentModelTest, ASnapshotOfARopeIsSharedNotChangedByEdits)
{
    QString model;
    // The accented letter takes two bytes in UTF-8 but one scalar and one UTF-16 unit. Offsets in
    // the QString model thus match scalar offsets, while a mix-up with byte offsets would show.
    for (int i = 0; i < 3000; ++i)
        model += QStringLiteral("line %1 \u00e9\n").arg(i);
    const QByteArray utf8 = model.toUtf8();
    const std::optional<scrivel_native::ScalarRope> rope =
        scrivel_native::ropeOfUtf8(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    ASSERT_TRUE(rope);
    const TextSnapshot read = TextSnapshot::ofRope(*rope);
    controller->setText(read);
    EXPECT_EQ(controller->document().snapshot(), read);

    // Compares the document with the model line by line. The model ends in a line break, so the
    // split yields a last empty line that the document must count too. A failed assertion leaves
    // only this lambda, not the test.
    const auto checkLines = [&] {
        const QStringList lines = model.split(u'\n');
        ASSERT_EQ(controller->document().lineCount(), lines.size());
        qint64 start = 0;
        for (qint64 line = 0; line < lines.size(); ++line) {
            const QString& text = lines[line];
            ASSERT_EQ(controller->document().getLineStartOffset(line).value(), start) << line;
            ASSERT_EQ(controller->document().getLineAtOffset(ScalarOffset(start)), line);
            ASSERT_EQ(controller->document().getLineText(line), text) << line;
            // One more for the line break that the split removed.
            start += text.size() + 1;
        }
    };
    // An insert with a line break, a removal across many leaves, and typing
    // written out by the flush.
    const qint64 at = controller->document().getLineStartOffset(1500).value();
    controller->document().insert(ScalarOffset(at), QStringLiteral("new\n"));
    model.insert(at, QStringLiteral("new\n"));
    checkLines();
    controller->document().remove(ScalarOffset(100), ScalarOffset(20000));
    // The document takes start and end, QString takes start and length: 20000 - 100 = 19900.
    model.remove(100, 19900);
    checkLines();
    controller->document().typeIntoBuffer(ScalarOffset(5), QStringLiteral("xy"));
    // Writes the buffer out at once, without advancing the clock.
    controller->document().flushBuffer();
    model.insert(5, QStringLiteral("xy"));
    checkLines();
    EXPECT_EQ(controller->document().text(), model);

    // After all the edits, the snapshot still gives the text originally read, and the source rope
    // is still well formed.
    EXPECT_EQ(read.toString(), QString::fromUtf8(utf8));
    rope->checkInvariants();
}

TEST_F(DocumentModelTest, DisposedControllersNotifyNobody)
{
    controller->dispose();
    // Setting a text after disposal must be harmless, but no listener may hear of it.
    controller->setText("late");
    EXPECT_EQ(notifications, 0);
    // The history is a separate object that the fixture attached, so disposal has to take the
    // controller's callback out of it. Otherwise an undo could still call into a disposed
    // controller.
    EXPECT_FALSE(history.hasApplyEditCallback());
}

} // namespace
