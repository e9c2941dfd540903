#include "model/ide/ide_session_split_layout.h"
#include "services/ide/ide_workspace_layout_helper.h"

#include <gtest/gtest.h>

namespace {

using Role = IdeSessionSplitRole;
constexpr double W = 1000.0;

IdeTwoPaneSplitConfig configFor(Role role, double fraction, IdeSplitResizePolicy policy = IdeSplitResizePolicy::symmetric)
{
    IdeTwoPaneSplitConfig config;
    config.role = role;
    config.defaultLeadingFraction = fraction;
    config.resizePolicy = policy;
    return config;
}

} // namespace

TEST(IdeWorkspaceLayout, SixOrdersAreTwoNestedSplitsAndABadOrderIsTheDefault)
{
    using Z = IdeLayoutZoneId;
    struct Case {
        QList<Z> order;
        IdeWorkspaceLayoutMode mode;
        Role outer;
        Role inner;
    };
    const QList<Case> cases{
        {{Z::explorer, Z::editor, Z::ai}, IdeWorkspaceLayoutMode::explorerEditorAi, Role::editorAssistant, Role::explorerEditor},
        {{Z::explorer, Z::ai, Z::editor}, IdeWorkspaceLayoutMode::explorerAiEditor, Role::editorTrailing, Role::explorerAi},
        {{Z::editor, Z::explorer, Z::ai}, IdeWorkspaceLayoutMode::editorExplorerAi, Role::editorLeading, Role::explorerAi},
        {{Z::editor, Z::ai, Z::explorer}, IdeWorkspaceLayoutMode::editorAiExplorer, Role::editorLeading, Role::aiExplorer},
        {{Z::ai, Z::explorer, Z::editor}, IdeWorkspaceLayoutMode::aiExplorerEditor, Role::editorTrailing, Role::aiExplorer},
        {{Z::ai, Z::editor, Z::explorer}, IdeWorkspaceLayoutMode::aiEditorExplorer, Role::editorAssistant, Role::explorerEditor},
    };
    for (const Case& c : cases) {
        const IdeWorkspaceLayoutMode mode = IdeWorkspaceLayoutHelper::modeFor(c.order);
        EXPECT_EQ(mode, c.mode) << toText(c.mode).toStdString();
        const bool explorerOnLeft = c.order.indexOf(Z::explorer) < c.order.indexOf(Z::editor);
        const IdeWorkspaceArrangement a = IdeWorkspaceLayoutHelper::arrangementFor(mode, explorerOnLeft);
        EXPECT_EQ(a.outerRole, c.outer) << toText(mode).toStdString();
        EXPECT_EQ(a.innerRole, c.inner) << toText(mode).toStdString();
        // Every arrangement draws the zones in the order the user chose.
        EXPECT_EQ(a.drawingOrder(), c.order) << toText(mode).toStdString();
    }
    for (const QList<Z>& bad : QList<QList<Z>>{{}, {Z::editor, Z::ai}, {Z::ai, Z::ai, Z::editor},
                                              {Z::explorer, Z::editor, Z::ai, Z::ai}})
        EXPECT_EQ(IdeWorkspaceLayoutHelper::modeFor(bad), IdeWorkspaceLayoutMode::explorerEditorAi);
    EXPECT_EQ(toText(IdeWorkspaceLayoutMode::aiExplorerEditor), "IdeWorkspaceLayoutMode.aiExplorerEditor");
}

TEST(IdeSessionSplitLayout, FirstWidthsAtAThousandAreExplorer200AndAssistant250)
{
    IdeSessionSplitLayout layout;
    IdeTwoPaneSplitGeometry outer(layout, configFor(Role::editorAssistant, 0.25, IdeSplitResizePolicy::flexLeading));
    const IdeTwoPaneSplitPass outerPass = outer.layout(W - 6, W);
    EXPECT_DOUBLE_EQ(outerPass.trailing, 250);
    EXPECT_DOUBLE_EQ(outerPass.leading + outerPass.gap + outerPass.trailing, W - 6);

    IdeTwoPaneSplitGeometry inner(layout, configFor(Role::explorerEditor, 0.2));
    const IdeTwoPaneSplitPass innerPass = inner.layout(outerPass.leading, W);
    EXPECT_DOUBLE_EQ(innerPass.leading, 200);
    EXPECT_DOUBLE_EQ(innerPass.trailing, outerPass.leading - 10 - 200);
    EXPECT_DOUBLE_EQ(*layout.explorerWidth, 200);
    EXPECT_DOUBLE_EQ(*layout.aiPanelWidth, 250);
    // The handle straddles the gap.
    EXPECT_DOUBLE_EQ(innerPass.handleX(), 198);
}

TEST(IdeSessionSplitLayout, DragsStopAtTheTwentyPercentMinimums)
{
    IdeSessionSplitLayout layout;
    IdeTwoPaneSplitGeometry split(layout, configFor(Role::explorerEditor, 0.2));
    split.layout(800, W);
    EXPECT_TRUE(split.drag(150));
    EXPECT_DOUBLE_EQ(split.layout(800, W).leading, 350);
    split.drag(-1000);
    EXPECT_DOUBLE_EQ(split.layout(800, W).leading, 200); // explorer at 20 % of W
    EXPECT_FALSE(split.drag(-5)); // already at its minimum: nothing to rebuild
    split.drag(5000);
    const IdeTwoPaneSplitPass pass = split.layout(800, W);
    EXPECT_DOUBLE_EQ(pass.trailing, 200); // editor at 20 % of W
    EXPECT_DOUBLE_EQ(pass.leading, 790 - 200);

    // Reversed: moving the handle right widens the first drawn (trailing) pane.
    IdeSessionSplitLayout mirrored;
    IdeTwoPaneSplitConfig config = configFor(Role::explorerEditor, 0.2);
    config.reversed = true;
    IdeTwoPaneSplitGeometry reversed(mirrored, config);
    reversed.layout(800, W);
    reversed.drag(-100);
    const double before = reversed.layout(800, W).firstWidth;
    reversed.drag(40);
    EXPECT_DOUBLE_EQ(reversed.layout(800, W).firstWidth, before + 40);
}

TEST(IdeSessionSplitLayout, CollapseAndRestoreKeepTheWidth)
{
    IdeSessionSplitLayout layout;
    std::optional<double> rememberedAi;
    auto config = configFor(Role::editorAssistant, 0.25, IdeSplitResizePolicy::flexLeading);
    config.onTrailingCollapse = [&](double width) { rememberedAi = width; };
    IdeTwoPaneSplitGeometry split(layout, config);
    split.layout(994, W);
    split.drag(-60); // the assistant grows to 310
    EXPECT_DOUBLE_EQ(split.layout(994, W).trailing, 310);

    auto collapsed = config;
    collapsed.trailingCollapsed = true;
    collapsed.aiPanelCollapsed = true;
    split.setConfig(collapsed);
    IdeTwoPaneSplitPass pass = split.layout(994, W);
    ASSERT_TRUE(rememberedAi);
    EXPECT_NEAR(*rememberedAi, 310, 4); // measured in the collapsed row, which has no gap
    EXPECT_DOUBLE_EQ(pass.leading, 994 - 6); // 6 px kept at the right, no gap, no handle
    EXPECT_DOUBLE_EQ(pass.trailing, 0);
    EXPECT_FALSE(pass.handleShown());
    EXPECT_DOUBLE_EQ(*layout.aiPanelWidth, 0);
    EXPECT_FALSE(split.drag(30));

    auto expanded = config;
    expanded.trailingRestoreWidth = rememberedAi;
    split.setConfig(expanded);
    pass = split.layout(994, W);
    EXPECT_DOUBLE_EQ(pass.trailing, *rememberedAi);
    EXPECT_TRUE(pass.handleShown());
}

TEST(IdeSessionSplitLayout, FlexLeadingKeepsTheAssistantWidthWhenTheWindowResizes)
{
    IdeSessionSplitLayout layout;
    IdeTwoPaneSplitGeometry split(layout, configFor(Role::editorAssistant, 0.25, IdeSplitResizePolicy::flexLeading));
    split.layout(994, W);
    split.drag(-100);
    EXPECT_DOUBLE_EQ(split.layout(994, W).trailing, 350);
    for (double window : {1200.0, 1400.0}) {
        const IdeTwoPaneSplitPass pass = split.layout(window - 6, window);
        EXPECT_DOUBLE_EQ(pass.trailing, 350) << window;
        EXPECT_DOUBLE_EQ(pass.leading, window - 6 - 10 - 350) << window;
    }
    // A window whose 25 % exceeds the kept width lifts the assistant to it.
    EXPECT_DOUBLE_EQ(split.layout(1594, 1600).trailing, 400);
}

namespace {

// Explorer, editor and assistant widths of a two-split arrangement laid out
// in a window `window` wide, outer split first, as the shell does.
struct Zones {
    double explorer = 0;
    double editor = 0;
    double ai = 0;
};

struct Arrangement {
    const char* name;
    IdeTwoPaneSplitConfig outer;
    IdeTwoPaneSplitConfig inner;
    // explorer | editor | AI: the editor is the inner split's trailing pane;
    // explorer | AI | editor: it is the outer split's trailing pane.
    bool editorInside;
};

struct Screen {
    explicit Screen(const Arrangement& a) : outer(layout, a.outer), inner(layout, a.inner), editorInside(a.editorInside) {}

    Zones at(double window)
    {
        const IdeTwoPaneSplitPass o = outer.layout(window - 6, window);
        const IdeTwoPaneSplitPass i = inner.layout(o.leading, window);
        if (editorInside)
            return {i.leading, i.trailing, o.trailing};
        return {i.leading, o.trailing, i.trailing};
    }

    IdeSessionSplitLayout layout;
    IdeTwoPaneSplitGeometry outer;
    IdeTwoPaneSplitGeometry inner;
    bool editorInside;
};

} // namespace

TEST(IdeSessionSplitLayout, ANarrowedWindowGivesTheSidePanelsRoomBackToTheEditor)
{
    const QList<Arrangement> arrangements{
        {"explorer | editor | AI", configFor(Role::editorAssistant, 0.25, IdeSplitResizePolicy::flexLeading),
         configFor(Role::explorerEditor, 0.2), true},
        {"explorer | AI | editor", configFor(Role::editorTrailing, 0.2), configFor(Role::explorerAi, 0.2), false},
    };
    for (const Arrangement& a : arrangements) {
        SCOPED_TRACE(a.name);
        const auto expectSame = [](const Zones& seen, const Zones& wanted) {
            EXPECT_NEAR(seen.explorer, wanted.explorer, 1e-6);
            EXPECT_NEAR(seen.editor, wanted.editor, 1e-6);
            EXPECT_NEAR(seen.ai, wanted.ai, 1e-6);
        };
        Screen fresh(a);
        const Zones opened = fresh.at(1024);

        // Opened large and shrunk, at once or step by step: as if opened small.
        Screen atOnce(a);
        atOnce.at(1920);
        expectSame(atOnce.at(1024), opened);
        Screen stepwise(a);
        for (double window : {1920.0, 1700.0, 1500.0, 1300.0, 1024.0})
            stepwise.at(window);
        expectSame(stepwise.at(1024), opened);
        // Back to the large window: the panels at their minimums again.
        Screen again(a);
        const Zones large = again.at(1920);
        again.at(1024);
        expectSame(again.at(1920), large);
    }

    // A panel the user widened keeps its share of the narrower window.
    Screen screen(arrangements.first());
    screen.at(1920);
    ASSERT_TRUE(screen.outer.drag(-192)); // the assistant grows to 0.35 of the window
    const Zones wide = screen.at(1920);
    ASSERT_NEAR(wide.ai, 0.35 * 1920, 1e-6);
    const Zones narrow = screen.at(1024);
    EXPECT_NEAR(narrow.ai, 0.35 * 1024, 1e-6);
    EXPECT_NEAR(narrow.explorer, 0.2 * 1024, 1e-6);
    EXPECT_NEAR(narrow.editor, 1024 - 6 - 10 - 10 - narrow.ai - narrow.explorer, 1e-6);
}

TEST(IdeSessionSplitLayout, SidePairs)
{
    // Both side panels collapsed: the bundle has no width, the editor all of it.
    IdeSessionSplitLayout layout;
    auto config = configFor(Role::editorTrailing, 0.2);
    config.leadingCollapsed = true;
    config.explorerCollapsed = true;
    config.aiPanelCollapsed = true;
    IdeTwoPaneSplitGeometry both(layout, config);
    IdeTwoPaneSplitPass pass = both.layout(994, W);
    EXPECT_DOUBLE_EQ(pass.leading, 0);
    EXPECT_DOUBLE_EQ(pass.trailing, 994);

    // AI collapsed: dragging the outer handle leaves the explorer alone, and
    // the bundle snaps back to the explorer's width on the next pass.
    IdeSessionSplitLayout shared;
    auto aiGone = configFor(Role::editorTrailing, 0.2);
    aiGone.aiPanelCollapsed = true;
    IdeTwoPaneSplitGeometry outer(shared, aiGone);
    outer.layout(994, W);
    const double explorerBefore = *shared.explorerWidth;
    outer.drag(120);
    EXPECT_DOUBLE_EQ(*shared.explorerWidth, explorerBefore);
    EXPECT_DOUBLE_EQ(outer.layout(994, W).leading, explorerBefore + 6); // the explorer and its margin

    // explorerAi: a collapsed and expanded panel comes back at its minimum.
    IdeSessionSplitLayout pairLayout;
    auto pair = configFor(Role::explorerAi, 0.2);
    IdeTwoPaneSplitGeometry inner(pairLayout, pair);
    inner.layout(600, W);
    inner.drag(80);
    EXPECT_DOUBLE_EQ(inner.layout(600, W).leading, 280);
    auto pairCollapsed = pair;
    pairCollapsed.leadingCollapsed = true;
    inner.setConfig(pairCollapsed);
    EXPECT_DOUBLE_EQ(inner.layout(600, W).leading, 0);
    inner.setConfig(pair);
    EXPECT_DOUBLE_EQ(inner.layout(600, W).leading, 200);
}

TEST(IdeSessionSplitLayout, NarrowWindowsClampSafelyWhenMinimumsExceedTheRoom)
{
    // A lower bound above the upper bound takes the upper bound (std::clamp
    // would be undefined here).
    EXPECT_DOUBLE_EQ(safeClamp(50, 200, 90), 90);
    EXPECT_DOUBLE_EQ(safeClamp(500, 200, 90), 90);
    const SplitLimits limits = IdeSymmetricSplitHelper::limitsFor(false, true, 120, W);
    EXPECT_DOUBLE_EQ(limits.clampLeadingForDrag(400), 110);

    for (Role role : {Role::explorerEditor, Role::editorAssistant, Role::explorerAi, Role::aiExplorer,
                      Role::editorTrailing, Role::editorLeading}) {
        for (double total : {0.0, 40.0, 300.0, 700.0}) {
            IdeSessionSplitLayout layout;
            IdeTwoPaneSplitGeometry split(layout, configFor(role, 0.2));
            IdeTwoPaneSplitPass pass = split.layout(total, 1024);
            split.drag(-300);
            pass = split.layout(total, 1024);
            split.drag(900);
            pass = split.layout(total, 1024);
            EXPECT_GE(pass.leading, 0) << toText(role).toStdString() << " " << total;
            EXPECT_GE(pass.trailing, 0) << toText(role).toStdString() << " " << total;
            EXPECT_LE(pass.leading + pass.gap + pass.trailing, std::max(total, pass.gap))
                << toText(role).toStdString() << " " << total;
        }
    }
}
