// The undo history: the merge rules on a manual clock, the cap, groups, and
// undo and redo applied through the document controller.

#include "controller_fixture.h"

#include <QSignalSpy>

namespace {

using UndoRedoTest = ControllerFixture;

EditOperationPtr insertion(qint64 offset, const QString& text)
{
    return std::make_shared<InsertOperation>(offset, text, TextSelection{}, TextSelection{});
}

// The offset is where the removed text began, so a backspace at caret 3 that removes "c" is
// deletion(2, "c").
EditOperationPtr deletion(qint64 offset, const QString& text)
{
    return std::make_shared<DeleteOperation>(offset, text, TextSelection{}, TextSelection{});
}

// An entry joins the one before it only when both are of the same kind, touch, come close enough
// in time and hold the same sort of text: blanks join blanks, letters join letters, and a line
// break stays apart from letters. A pause of 500 ms still joins and one of 600 ms does not.
TEST_F(UndoRedoTest, ConsecutiveTypingMergesByTheTable)
{
    struct Case {
        const char* name;
        EditOperationPtr first;
        int pauseMs;
        EditOperationPtr second;
        QStringList expected; // the stack afterwards, oldest first
    };
    const EditOperationPtr replacement =
        std::make_shared<ReplaceOperation>(0, "a", "b", TextSelection{}, TextSelection{});
    const Case cases[] = {
        {"a letter after a letter", insertion(0, "a"), 100, insertion(1, "b"), {"Insert(0, \"ab\")"}},
        {"exactly 500 ms apart", insertion(0, "a"), 500, insertion(1, "b"), {"Insert(0, \"ab\")"}},
        {"a pause of 600 ms", insertion(0, "ab"), 600, insertion(2, "c"), {"Insert(0, \"ab\")", "Insert(2, \"c\")"}},
        {"a blank after a word", insertion(0, "word"), 0, insertion(4, " "), {"Insert(0, \"word\")", "Insert(4, \" \")"}},
        {"a letter after a blank", insertion(0, " "), 0, insertion(1, "x"), {"Insert(0, \" \")", "Insert(1, \"x\")"}},
        {"two blanks", insertion(0, " "), 0, insertion(1, "\t"), {"Insert(0, \" \t\")"}},
        {"a line break after a letter", insertion(0, "a"), 0, insertion(1, "\n"), {"Insert(0, \"a\")", "Insert(1, \"\n\")"}},
        {"a letter after a line break", insertion(0, "\n"), 0, insertion(1, "a"), {"Insert(0, \"\n\")", "Insert(1, \"a\")"}},
        {"another place", insertion(0, "a"), 0, insertion(5, "b"), {"Insert(0, \"a\")", "Insert(5, \"b\")"}},
        {"a deletion after an insertion", insertion(0, "a"), 0, deletion(0, "a"), {"Insert(0, \"a\")", "Delete(0, \"a\")"}},
        {"backspace after backspace", deletion(2, "c"), 100, deletion(1, "b"), {"Delete(1, \"bc\")"}},
        {"forward delete after forward delete", deletion(3, "a"), 100, deletion(3, "b"), {"Delete(3, \"ab\")"}},
        {"backspace after a pause", deletion(2, "x"), 600, deletion(1, "y"), {"Delete(2, \"x\")", "Delete(1, \"y\")"}},
        {"backspace over a line break", deletion(2, "a"), 0, deletion(1, "\n"), {"Delete(2, \"a\")", "Delete(1, \"\n\")"}},
        {"a deletion elsewhere", deletion(5, "a"), 0, deletion(1, "b"), {"Delete(5, \"a\")", "Delete(1, \"b\")"}},
        {"replacements never merge", replacement, 0, replacement, {"Replace(0, \"a\" -> \"b\")", "Replace(0, \"a\" -> \"b\")"}},
    };
    for (const Case& c : cases) {
        // The table's entries were all built before the clock moved, so each is copied at the
        // moment it is recorded. The kind() checks must come before the casts, as static_cast does
        // not verify the type. A replacement is passed on as it is: it never merges, so its time
        // does not matter.
        UndoRedoController local;
        // Entries stamped on the manual clock, the second after the pause.
        auto restamp = [&](const EditOperationPtr& entry) -> EditOperationPtr {
            if (entry->kind() == EditOperation::Kind::insert) {
                const auto& e = static_cast<const InsertOperation&>(*entry);
                return std::make_shared<InsertOperation>(e.offset, e.text, TextSelection{}, TextSelection{});
            }
            if (entry->kind() == EditOperation::Kind::remove) {
                const auto& e = static_cast<const DeleteOperation&>(*entry);
                return std::make_shared<DeleteOperation>(e.offset, e.text, TextSelection{}, TextSelection{});
            }
            return entry;
        };
        local.recordEdit(restamp(c.first));
        advance(c.pauseMs);
        local.recordEdit(restamp(c.second));
        QStringList stack;
        for (const EditOperationPtr& entry : local.undoStack())
            stack.append(entry->toString());
        EXPECT_EQ(stack, c.expected) << c.name;
    }
}

// Backspacing meets letters from right to left, so each goes in front of the run: "c" at 2, "b" at
// 1 and "a" at 0 give "abc" at 0. Forward deletes all happen at 5, so each goes behind: "xyz".
// Offset 5 doesn't touch the first run and so starts a second entry.
TEST_F(UndoRedoTest, ARunOfDeletionsKeepsDocumentOrder)
{
    UndoRedoController local;
    for (const auto& [offset, text] : {std::pair{2, "c"}, {1, "b"}, {0, "a"}})
        local.recordEdit(deletion(offset, text));
    for (const char* text : {"x", "y", "z"})
        local.recordEdit(deletion(5, text));
    ASSERT_EQ(local.undoStack().size(), 2u);
    EXPECT_EQ(local.undoStack().front()->toString(), "Delete(0, \"abc\")");
    EXPECT_EQ(local.undoStack().back()->toString(), "Delete(5, \"xyz\")");
}

TEST_F(UndoRedoTest, TheHistoryKeepsTheNewestThousandEntries)
{
    UndoRedoController local;
    // The <= makes 1001 entries for a limit of 1000, so the one at offset 0 falls out and 10
    // becomes the oldest. Steps of 10 leave gaps between the one-letter insertions, which keeps
    // them from merging.
    for (int i = 0; i <= UndoRedoController::historyLimit; ++i)
        local.recordEdit(insertion(i * 10, "a"));
    ASSERT_EQ(qsizetype(local.undoStack().size()), UndoRedoController::historyLimit);
    EXPECT_EQ(static_cast<const InsertOperation&>(*local.undoStack().front()).offset, 10);
    // Merging into the top entry drops nothing.
    local.recordEdit(insertion(10001, "b"));
    EXPECT_EQ(qsizetype(local.undoStack().size()), UndoRedoController::historyLimit);
    EXPECT_EQ(static_cast<const InsertOperation&>(*local.undoStack().front()).offset, 10);
    EXPECT_EQ(local.undoStack().back()->toString(), "Insert(10000, \"ab\")");
}

TEST_F(UndoRedoTest, GroupsFoldTheirOwnEntries)
{
    UndoRedoController local;
    QSignalSpy spy(&local, &UndoRedoController::changed);

    // An empty group changes nothing and notifies nobody.
    CompoundOperationHandle empty = local.beginCompoundOperation();
    empty.end();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(local.undoStack().empty());

    // Nested: the inner group becomes one entry that the outer one wraps; the
    // first entry of a group never merges into what came before.
    local.recordEdit(insertion(0, "a"));
    CompoundOperationHandle outer = local.beginCompoundOperation();
    // "b" at 1 touches "a" at 0 and would merge with it outside a group; undoing the group would
    // then take "a" away too.
    local.recordEdit(insertion(1, "b"));
    CompoundOperationHandle inner = local.beginCompoundOperation();
    local.recordEdit(insertion(2, "c"));
    local.recordEdit(insertion(3, "d"));
    inner.end();
    ASSERT_EQ(local.undoStack().size(), 3u);
    // "d" merged into "c" inside the inner group, so that group wraps the single entry Insert(2,
    // "cd").
    EXPECT_EQ(local.undoStack().back()->toString(), "Compound(1 operations)");
    outer.end();
    outer.end();
    ASSERT_EQ(local.undoStack().size(), 2u);
    EXPECT_EQ(local.undoStack().back()->toString(), "Compound(2 operations)");

    // A clear while the group is open: only what came after it counts.
    CompoundOperationHandle cleared = local.beginCompoundOperation();
    local.recordEdit(insertion(20, "x"));
    local.clear();
    local.recordEdit(insertion(30, "y"));
    // The group was opened above two entries. After the clear "y" sits at index 0, so a start
    // still remembered as 2 would miss it.
    cleared.end();
    ASSERT_EQ(local.undoStack().size(), 1u);
    EXPECT_EQ(static_cast<const CompoundOperation&>(*local.undoStack().back()).operations.front()->toString(),
        "Insert(30, \"y\")");
}

TEST_F(UndoRedoTest, AGroupOpenedAtTheCapStillCoversItsEntries)
{
    UndoRedoController local;
    for (int i = 0; i < UndoRedoController::historyLimit; ++i)
        local.recordEdit(insertion(i * 10, "a"));
    CompoundOperationHandle group = local.beginCompoundOperation();
    local.recordEdit(insertion(50000, "x"));
    local.recordEdit(insertion(60000, "y"));
    group.end();
    // Each of the two entries pushed an old one out at the bottom, which leaves 998 older ones
    // plus the group. The group's start has to move down with every dropped entry: it opened at
    // 1000, but "x" now sits at 998, and a stale start would fold nothing.
    ASSERT_EQ(qsizetype(local.undoStack().size()), UndoRedoController::historyLimit - 1);
    const auto& top = static_cast<const CompoundOperation&>(*local.undoStack().back());
    ASSERT_EQ(top.operations.size(), 2);
    EXPECT_EQ(top.operations.front()->toString(), "Insert(50000, \"x\")");
    EXPECT_EQ(local.undoStack()[local.undoStack().size() - 2]->toString(), "Insert(9990, \"a\")");

    // A group larger than the cap keeps every entry it recorded: it drops
    // the older entries, never its own first ones.
    CompoundOperationHandle large = local.beginCompoundOperation();
    // While the group is open the stack may grow past the limit, here to 1500 entries, once the
    // 999 older ones are gone, the earlier group among them. Folding then brings it down to one.
    for (int i = 0; i < UndoRedoController::historyLimit + 500; ++i)
        local.recordEdit(insertion(100000 + i * 10, "z"));
    large.end();
    ASSERT_EQ(local.undoStack().size(), 1u);
    const auto& whole = static_cast<const CompoundOperation&>(*local.undoStack().back());
    EXPECT_EQ(whole.operations.size(), UndoRedoController::historyLimit + 500);
    EXPECT_EQ(whole.operations.front()->toString(), "Insert(100000, \"z\")");
    local.recordEdit(insertion(0, "after"));
    EXPECT_EQ(local.undoStack().size(), 2u) << "the cap counts the group as one entry";
}

TEST_F(UndoRedoTest, ReplacingManyRangesIsOneStepHeardOnceAndUndoneWhole)
{
    // More places than the history's cap, each line's "ab" made "xyz".
    QStringList lines;
    for (int i = 0; i < UndoRedoController::historyLimit + 200; ++i)
        lines << QStringLiteral("ab %1").arg(i);
    const QString original = lines.join('\n');
    controller->setText(original);
    QList<ScrivelController::RangeEdit> edits;
    for (qsizetype line = lines.size() - 1; line >= 0; --line) {
        const ScalarOffset start = controller->document().getLineStartOffset(line);
        edits.append({start, start + 2, QStringLiteral("xyz")});
    }
    changes.clear();
    controller->replaceRanges(edits);
    EXPECT_EQ(changes.size(), 1) << "one notification for all of them";
    ASSERT_TRUE(lastChange.range);
    EXPECT_EQ(*lastChange.range, (TextRange{ScalarOffset(0), controller->document().end()}));
    EXPECT_TRUE(controller->document().text().startsWith(QStringLiteral("xyz 0\nxyz 1\n")));
    EXPECT_FALSE(controller->document().text().contains(QStringLiteral("ab")));
    ASSERT_EQ(history.undoStack().size(), 1u);

    changes.clear();
    // The 1200 replacements exceed the limit of 1000, so getting the full original back shows that
    // the group lost none of its own entries.
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(controller->document().text(), original);
    EXPECT_EQ(changes.size(), 1) << "the undo of the group is heard once too";
    ASSERT_TRUE(history.redo());
    EXPECT_FALSE(controller->document().text().contains(QStringLiteral("ab")));
}

TEST_F(UndoRedoTest, UndoAndRedoRestoreTextCaretAndSecondaryCarets)
{
    controller->setText("abcdef");
    placeCaret(6);
    const QList<MultiCursor> caretsBefore{{0, 0}};
    controller->view().setMultiCursors(caretsBefore);

    CompoundOperationHandle group = history.beginCompoundOperation();
    insertAt(6, "!");
    insertAt(0, "?");
    group.end();
    const QList<MultiCursor> caretsAfter{{1, 0}};
    controller->view().setMultiCursors(caretsAfter);
    // This has to follow group.end(), which creates the compound entry being patched. The carets
    // after the edit come first, those before it second.
    controller->document().patchLastCompoundMultiCursors(caretsAfter, caretsBefore);
    EXPECT_EQ(controller->document().text(), "?abcdef!");

    // Undo has to run the group backwards. In "?abcdef!" removing offset 6 first would take the
    // "f"; with the "?" gone first, the "!" is back at 6.
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(controller->document().text(), "abcdef");
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(6)));
    EXPECT_EQ(controller->multiCursors(), caretsBefore);
    EXPECT_FALSE(lastChange.linesChanged);
    EXPECT_TRUE(history.canRedo());

    ASSERT_TRUE(history.redo());
    EXPECT_EQ(controller->document().text(), "?abcdef!");
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(1)));
    EXPECT_EQ(controller->multiCursors(), caretsAfter);

    // A new edit after an undo empties the redo stack.
    ASSERT_TRUE(history.undo());
    insertAt(0, "x");
    EXPECT_FALSE(history.canRedo());
}

TEST_F(UndoRedoTest, UndoClampsEntriesThatNoLongerFit)
{
    controller->setText("ab\ncd");
    // The entry describes an edit never made in this five-character document. Undo would delete 40
    // to 43, which clamps to an empty range at 5; redo clamps the insertion to 5 and so appends
    // it.
    history.recordEdit(std::make_shared<InsertOperation>(
        40, "\nxy", TextSelection::collapsed(ScalarOffset(40)), TextSelection::collapsed(ScalarOffset(43))));
    ASSERT_TRUE(history.undo()); // a deletion beyond the end removes nothing
    EXPECT_EQ(controller->document().text(), "ab\ncd");
    ASSERT_TRUE(history.redo()); // the insertion lands at the end
    EXPECT_EQ(controller->document().text(), "ab\ncd\nxy");
    EXPECT_TRUE(lastChange.linesChanged);
}

TEST_F(UndoRedoTest, AFailingCallbackKeepsTheEntry)
{
    UndoRedoController local;
    int calls = 0;
    // The first call throws out of undo(). The applying flag must be cleared on the way out, and
    // the entry must stay on the undo stack instead of reaching the redo stack, so that the second
    // call can apply the same entry.
    local.setApplyEditCallback([&](const EditOperation&) {
        if (++calls == 1)
            throw std::runtime_error("apply failed");
    });
    local.recordEdit(insertion(0, "a"));
    EXPECT_THROW(local.undo(), std::runtime_error);
    EXPECT_FALSE(local.isApplying());
    EXPECT_TRUE(local.canUndo());
    EXPECT_FALSE(local.canRedo());
    EXPECT_TRUE(local.undo());
    EXPECT_TRUE(local.canRedo());
}

TEST_F(UndoRedoTest, WithoutCallbackOrAfterDisposeNothingHappens)
{
    UndoRedoController local;
    EXPECT_FALSE(local.undo());
    local.recordEdit(insertion(0, "a"));
    EXPECT_TRUE(local.canUndo());
    EXPECT_FALSE(local.undo()); // no controller installed its callback

    controller->setText("text");
    controller->document().setUndoController(&local);
    // Detaching takes the callback away again, so undo() returns false though an entry is waiting.
    // It also keeps the fixture's document from holding on to `local`, which dies first.
    controller->document().setUndoController(nullptr);
    EXPECT_FALSE(local.undo());

    // A disposed history is emptied and stays inert: recording, and opening or ending a group, are
    // still accepted calls but have no effect.
    local.dispose();
    EXPECT_FALSE(local.canUndo());
    local.recordEdit(insertion(0, "b"));
    CompoundOperationHandle group = local.beginCompoundOperation();
    group.end();
    EXPECT_TRUE(local.undoStack().empty());
}

} // namespace
