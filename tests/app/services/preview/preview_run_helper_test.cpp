/*
 * Checks the rules behind the preview's run controls: whether a run may start, and which label,
 * colour and buttons a session state shows. Both tests walk a table, build a session from a bare
 * state with in(), and call static functions of PreviewRunHelper. The first table varies the
 * project, target, device and Xcode along with the state; the second varies the state alone and is
 * followed by two cases that take away a single input.
 */
#include "services/preview/preview_run_helper.h"

#include "infra/theme_helper/orvane_palette.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using P = PreviewTargetPlatform;
using RunState = DebugSessionState;

namespace {

// The other fields keep their defaults, so results can differ only through the state.
DebugSessionModel in(RunState state)
{
    DebugSessionModel session;
    session.state = state;
    return session;
}

} // namespace

TEST(PreviewRun, WhenARunMayStart)
{
    // Rows are filled by position, and busy and flutter are neighbours of the same type: swapping
    // them still compiles and tests another case.
    struct Row {
        const char* name;
        bool busy;
        bool flutter;
        P target;
        std::optional<QString> folder;
        std::optional<QString> device;
        RunState state;
        bool xcode;
        bool allowed;
    };
    const QString folder = u"/p"_s;
    // Two rows show what outweighs what: a chosen device lets macOS run without Xcode, while iOS
    // in a web project is refused although Xcode is there. A missing folder and an empty one are
    // refused alike.
    const QList<Row> rows{
        {"web Chrome", false, false, P::chrome, folder, {}, RunState::idle, false, true},
        {"no folder", false, false, P::chrome, {}, {}, RunState::idle, false, false},
        {"empty folder", false, false, P::chrome, u""_s, {}, RunState::idle, false, false},
        {"assistant busy", true, false, P::chrome, folder, {}, RunState::idle, false, false},
        {"session running", false, false, P::chrome, folder, {}, RunState::running, false, false},
        {"session starting", false, true, P::chrome, folder, u"emu"_s, RunState::starting, false, false},
        {"after a failure", false, false, P::safari, folder, {}, RunState::failed, false, true},
        {"web Firefox here", false, false, P::firefox, folder, {}, RunState::stopped, false, true},
        {"web iOS", false, false, P::ios, folder, {}, RunState::idle, true, false},
        {"Flutter device wins over macOS without Xcode", false, true, P::macos, folder, u"emu"_s, RunState::idle, false,
         true},
        {"Flutter iOS without device", false, true, P::ios, folder, {}, RunState::idle, true, false},
        {"Flutter Android without device", false, true, P::android, folder, {}, RunState::idle, false, false},
        {"Flutter Edge runs as Chrome", false, true, P::edge, folder, {}, RunState::idle, false, true},
        {"Flutter Windows runs as Chrome", false, true, P::windows, folder, {}, RunState::idle, false, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(PreviewRunHelper::canStart(row.busy, row.flutter, row.target, row.folder, row.device, in(row.state),
                                             row.xcode),
                  row.allowed)
            << row.name;
}

TEST(PreviewRun, StatusAndButtonsFollowTheSession)
{
    struct Row {
        RunState state;
        const char* label;
        PaletteColor color;
        bool continueShown, refreshShown, runShown, stopEnabled;
    };
    const QList<Row> rows{
        {RunState::idle, "Ready", OrvanePalette::textMuted, false, false, true, false},
        {RunState::starting, "Preparing", OrvanePalette::secondary, false, false, false, true},
        {RunState::running, "Live", previewLiveGreen, false, true, false, true},
        {RunState::paused, "Paused", OrvanePalette::primary, true, true, false, true},
        {RunState::stopped, "Stopped", OrvanePalette::textMuted, false, false, true, false},
        {RunState::failed, "Failed", OrvanePalette::primary, false, false, true, false},
    };
    for (const Row& row : rows) {
        const PreviewRunStatus status = PreviewRunHelper::status(row.state);
        EXPECT_EQ(status.label, row.label);
        EXPECT_EQ(status.color, row.color) << row.label;
        // The client and the permission to start are both given here, so the state alone decides
        // what is shown.
        const PreviewRunButtons shown = PreviewRunHelper::buttons(in(row.state), /*hasDapClient=*/true, true);
        EXPECT_EQ(shown.showContinue, row.continueShown) << row.label;
        EXPECT_EQ(shown.showRefresh, row.refreshShown) << row.label;
        EXPECT_EQ(shown.showRun, row.runShown) << row.label;
        // With starting allowed, Run is enabled exactly when it is shown.
        EXPECT_EQ(shown.runEnabled, row.runShown) << row.label;
        EXPECT_EQ(shown.stopEnabled, row.stopEnabled) << row.label;
    }
    // Paused alone is not enough for Continue; it also takes a client.
    EXPECT_FALSE(PreviewRunHelper::buttons(in(RunState::paused), /*hasDapClient=*/false, true).showContinue);
    // Idle enables Run in the table above, so the refusal here comes from canStart alone.
    EXPECT_FALSE(PreviewRunHelper::buttons(in(RunState::idle), true, /*canStart=*/false).runEnabled);
}
