// The per-path stores of viewports and undo histories the editor keeps for
// the life of the process.

#include "services/ide/ide_editor_undo_stack_helper.h"
#include "services/ide/ide_editor_viewport_helper.h"
#include "services/scrivel/undo_redo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Takes variants rather than numbers, so that a case can put a value of the wrong kind under one
// key.
QVariantMap viewportMap(QVariant vertical, QVariant horizontal, QVariant base, QVariant extent)
{
    return {{"verticalOffset", vertical}, {"horizontalOffset", horizontal}, {"selectionBase", base},
            {"selectionExtent", extent}};
}

} // namespace

TEST(IdeEditorViewport, FromMapReadsFourNumbersClampsNegativesAndRefusesTheRest)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        QVariant stored;
        std::optional<IdeEditorViewport> expected;
    };
    QVariantMap missing = viewportMap(1, 2, 3, 4);
    missing.remove("selectionExtent");
    // Offsets keep their fraction and selections lose it: 120.5 stays, 7.9 becomes 7. Negatives
    // are pulled up to 0, but a missing key, a NaN or a text refuses the whole map. "12" is
    // refused too, although a variant could convert it to a number.
    const QList<Case> cases{
        {"negatives become 0", viewportMap(-5.0, 10.0, -1, 3), IdeEditorViewport{0, 10, 0, 3}},
        {"selections are truncated", viewportMap(120.5, 0, 7.9, 2), IdeEditorViewport{120.5, 0, 7, 2}},
        {"a missing key", missing, std::nullopt},
        {"a NaN offset", viewportMap(nan, 0, 0, 0), std::nullopt},
        {"a text for a number", viewportMap("12", 0, 0, 0), std::nullopt},
        {"not a map", QVariantList{1, 2, 3, 4}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IdeEditorViewport::fromMap(c.stored), c.expected) << c.name;

    const IdeEditorViewport saved{100, 3, 0, 0};
    // Each axis may differ by up to 2, the limit included: 102 against 100 and 1 against 3 both
    // pass. At 102.5 the difference is 2.5 and the vertical axis alone decides against the match.
    EXPECT_TRUE(saved.matchesLiveOffsets(102, 1));
    EXPECT_FALSE(saved.matchesLiveOffsets(102.5, 3));
    // An axis without a position matches a saved offset of at most 2.
    EXPECT_FALSE(saved.matchesLiveOffsets(100, std::nullopt));
    EXPECT_TRUE((IdeEditorViewport{100, 2, 0, 0}).matchesLiveOffsets(100, std::nullopt));
}

TEST(IdeEditorStores, ARenameMovesBothButAnExistingViewportWinsAndTheMovedHistoryReplacesTheOldOne)
{
    // Both stores live as long as the process, so entries of earlier tests have to go before this
    // one counts on its own.
    IdeEditorViewportHelper::clear();
    IdeEditorUndoStackHelper::discardAll();
    IdeEditorViewportHelper::store("lib/old.dart", IdeEditorViewport{50, 0, 1, 1});
    IdeEditorViewportHelper::store("lib/new.dart", IdeEditorViewport{900, 0, 2, 2});
    IdeEditorViewportHelper::store("lib/alone.dart", IdeEditorViewport{70, 0, 3, 3});
    // The reference is kept across the rename, and its address is compared later: the history must
    // be the same object under a new path, not a copy.
    UndoRedoController& moved = IdeEditorUndoStackHelper::controllerForPath("lib/old.dart");
    // One recorded edit gives each history something to undo. Without it, "nothing to undo" after
    // the rename would prove nothing.
    moved.recordEdit(std::make_shared<InsertOperation>(0, "a", TextSelection{}, TextSelection{}));
    UndoRedoController& displaced = IdeEditorUndoStackHelper::controllerForPath("lib/new.dart");
    displaced.recordEdit(std::make_shared<InsertOperation>(0, "b", TextSelection{}, TextSelection{}));
    // The store lets the displaced history go; what it held is seen as it is emptied.
    std::optional<bool> displacedCanUndo;
    // The history may be gone once the rename returns, so its state is read inside its own signal.
    // The optional stays empty if the signal never comes, which the last comparison tells apart
    // from false.
    QObject::connect(&displaced, &UndoRedoController::changed, [&] { displacedCanUndo = displaced.canUndo(); });

    const auto rename = [](const QString& path) {
        if (path == "lib/old.dart")
            return QStringLiteral("lib\\new.dart"); // separators are made "/"
        if (path == "lib/alone.dart")
            return QStringLiteral("lib/moved.dart");
        // A path the rename doesn't touch is given back as it is.
        return path;
    };
    IdeEditorViewportHelper::remapPaths(rename);
    IdeEditorUndoStackHelper::remapPaths(rename);

    // The offset 900 was stored under the new path before the rename and stays; the 50 that came
    // from the old path is dropped.
    EXPECT_EQ(IdeEditorViewportHelper::viewportForPath("lib/new.dart"), (IdeEditorViewport{900, 0, 2, 2}));
    EXPECT_FALSE(IdeEditorViewportHelper::viewportForPath("lib/old.dart").has_value());
    EXPECT_EQ(IdeEditorViewportHelper::viewportForPath("lib/moved.dart"), (IdeEditorViewport{70, 0, 3, 3}));
    // Histories follow the opposite rule: the one that moves in takes the place of the one already
    // there.
    EXPECT_EQ(IdeEditorUndoStackHelper::existingControllerForPath("lib/new.dart"), &moved);
    EXPECT_EQ(IdeEditorUndoStackHelper::existingControllerForPath("lib/old.dart"), nullptr);
    EXPECT_TRUE(moved.canUndo());
    EXPECT_EQ(displacedCanUndo, std::optional<bool>(false)) << "the displaced history is emptied";

    // Leaves both stores empty for the tests that follow in this process.
    IdeEditorViewportHelper::clear();
    IdeEditorUndoStackHelper::discardAll();
}
