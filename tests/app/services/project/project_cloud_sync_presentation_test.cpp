/*
 * Checks the rules that turn the state of saving and fetching into texts, icons, colours and
 * enabled buttons, without building a widget. Most tests are tables: a plain state goes into a
 * function and each part of the answer is compared, with the case name in the failure text. The
 * chip and dialog rules depend on which condition outranks another, so several rows set more than
 * one condition at once. The remaining tests cover the merged change list, outdated diff requests,
 * version rows and arrow key steps; only the merge looks at files on disk.
 */
#include "services/project/project_cloud_sync_presentation.h"
#include "support/temp_tree.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Serves as the error text in the failed states, and the idle one must show it word for word as
// its tooltip.
const QString failed = QStringLiteral("Could not save");

} // namespace

// For the label, a failure outranks a running operation, which outranks a newer version, then
// unsaved changes, then the saved state. The tooltip and the icon have an order of their own, so
// the parts cannot be derived from one another.
TEST(CloudSyncChip, LabelTooltipIconAndColoursFollowTheirPrecedence)
{
    struct Case {
        const char* name;
        CloudSyncChipState state;
        QString label;
        QString tooltip;
        CloudSyncChipIcon icon;
        PaletteColor iconColor;
        PaletteColor labelColor;
    };
    const QString saving = QStringLiteral("Saving\u2026");
    const QString fetching = QStringLiteral("Fetching\u2026");
    // Two rows show the split. While an operation still runs after a failure, label and colours
    // report the failure but tooltip and icon report the operation; once idle, the tooltip becomes
    // the error itself. A busy text other than saving or fetching, here "Undoing…", is shown as
    // "Saving…" with the plain save icon.
    const QList<Case> cases{
        {"all saved", {false, false, true}, QStringLiteral("Saved"), QStringLiteral("All saved \u2014 tap to open Save"),
         CloudSyncChipIcon::cloudDone, CloudSyncChip::savedGreen, OrvanePalette::textSecondary},
        {"unsaved", {true, false, true}, QStringLiteral("Save"), QStringLiteral("Unsaved changes \u2014 tap to open Save"),
         CloudSyncChipIcon::save, OrvanePalette::secondary, OrvanePalette::secondary},
        {"unsaved and a newer version", {true, true, true}, QStringLiteral("Fetch"),
         QStringLiteral("A newer version is available \u2014 tap to open Save"), CloudSyncChipIcon::sync,
         CloudSyncChip::incomingOrange, CloudSyncChip::incomingOrange},
        {"saving", {true, false, false, true, saving}, saving, QStringLiteral("Saving\u2026 \u2014 tap to open"),
         CloudSyncChipIcon::progress, OrvanePalette::secondary, OrvanePalette::textSecondary},
        {"fetching", {false, true, false, true, fetching}, fetching, QStringLiteral("Fetching\u2026 \u2014 tap to open"),
         CloudSyncChipIcon::sync, OrvanePalette::secondary, OrvanePalette::textSecondary},
        {"another operation", {false, false, true, true, QStringLiteral("Undoing\u2026")}, saving,
         QStringLiteral("Saving\u2026 \u2014 tap to open"), CloudSyncChipIcon::save, OrvanePalette::secondary,
         OrvanePalette::textSecondary},
        {"failed while still busy", {true, false, false, true, saving, failed}, QStringLiteral("Save failed"),
         QStringLiteral("Saving\u2026 \u2014 tap to open"), CloudSyncChipIcon::progress, OrvanePalette::danger,
         OrvanePalette::danger},
        {"failed and idle", {true, false, false, false, std::nullopt, failed}, QStringLiteral("Save failed"), failed,
         CloudSyncChipIcon::cloudOff, OrvanePalette::danger, OrvanePalette::danger},
        {"view only", {true, false, false, false, std::nullopt, std::nullopt, true}, QStringLiteral("Save"),
         QStringLiteral("View-only \u2014 saving disabled"), CloudSyncChipIcon::save, OrvanePalette::secondary,
         OrvanePalette::secondary},
    };
    for (const Case& c : cases) {
        const CloudSyncChipLook look = CloudSyncChip::look(c.state);
        EXPECT_EQ(look.label, c.label) << c.name;
        EXPECT_EQ(look.tooltip, c.tooltip) << c.name;
        EXPECT_EQ(look.icon, c.icon) << c.name;
        EXPECT_EQ(look.iconColor, c.iconColor) << c.name;
        EXPECT_EQ(look.labelColor, c.labelColor) << c.name;
        // Only view-only access disables the chip. It stays enabled while busy or failed, so the
        // dialog can still be opened from it.
        EXPECT_EQ(look.enabled, !c.state.viewOnly) << c.name;
    }
}

// A table of states against the buttons they enable. A new blocking condition needs a row here for
// every button, because the conditions do not all block the same ones.
TEST(ProjectCloudSyncDialogRules, EnablingFollowsTheStateOfTheProject)
{
    struct Case {
        const char* name;
        ProjectCloudSyncDialogState state;
        bool save, discard, fetch, branch, undo, mayClose;
        QString saveTooltip;
    };
    // The states are built by copying a base and changing what the case is about, so a row that
    // differs from its base differs for that reason. Changing `clean` or `changed` therefore
    // shifts the states derived from them.
    ProjectCloudSyncDialogState clean;
    ProjectCloudSyncDialogState changed = clean;
    changed.hasChanges = true;
    ProjectCloudSyncDialogState viewOnly = changed;
    viewOnly.syncAllowed = false;
    // The reason is handed through unchanged as the tooltip of Save, as the table expects
    // `viewOnly.blockedReason` itself.
    viewOnly.blockedReason = QStringLiteral("View-only members cannot save or restore versions");
    ProjectCloudSyncDialogState ai = changed;
    ai.aiTurnBlocking = true;
    ProjectCloudSyncDialogState firebase = changed;
    firebase.firebaseSetupRunning = true;
    ProjectCloudSyncDialogState incoming = changed;
    incoming.incoming = 2;
    ProjectCloudSyncDialogState outgoing = clean;
    outgoing.outgoing = 1;
    ProjectCloudSyncDialogState lastError = clean;
    lastError.hasLastError = true;
    ProjectCloudSyncDialogState saving = changed;
    saving.saving = true;
    ProjectCloudSyncDialogState controllerBusy = changed;
    controllerBusy.controllerBusy = true;
    ProjectCloudSyncDialogState discarding = changed;
    discarding.discarding = true;
    ProjectCloudSyncDialogState noRepo = changed;
    noRepo.isGitRepo = false;
    // A conflict starts from a state with local changes and one incoming version. The two states
    // after it add the finished choices and then a working AI, which blocks Save again although
    // the choices are complete.
    ProjectCloudSyncDialogState choosing = changed;
    choosing.incoming = 1;
    choosing.conflictPending = true;
    ProjectCloudSyncDialogState chosen = choosing;
    chosen.conflictChoicesComplete = true;
    ProjectCloudSyncDialogState chosenWhileAi = chosen;
    chosenWhileAi.aiTurnBlocking = true;
    // The flags follow the order of the struct: save, discard, fetch, branch, undo, close.
    // Firebase setup leaves Discard enabled, unlike AI work. An incoming version takes away Undo
    // alone, and a folder without a repository takes away the branch actions alone. An outgoing
    // version or an earlier error allows Save without any local change, while Discard stays off
    // because there is nothing to discard.
    const QList<Case> cases{
        {"clean", clean, false, false, true, true, true, true, QStringLiteral("All changes saved")},
        {"changed", changed, true, true, true, true, true, true, QStringLiteral("Save this version")},
        {"view only", viewOnly, false, false, false, false, false, true, viewOnly.blockedReason},
        {"AI pending", ai, false, false, false, false, false, true, QStringLiteral("AI is working")},
        {"Firebase running", firebase, false, true, false, false, false, true,
         QStringLiteral("Finishing Firebase setup\u2026")},
        {"incoming", incoming, true, true, true, true, false, true,
         QStringLiteral("Save a version. Fetch the newer version first to keep both.")},
        {"outgoing", outgoing, true, false, true, true, true, true, QStringLiteral("Save this version")},
        {"last error", lastError, true, false, true, true, true, true, QStringLiteral("Save this version")},
        {"saving here", saving, false, false, false, false, false, true, QStringLiteral("All changes saved")},
        {"controller busy", controllerBusy, false, false, false, false, false, false, QStringLiteral("All changes saved")},
        {"discarding", discarding, false, false, false, false, false, false, QStringLiteral("All changes saved")},
        {"not a repository", noRepo, true, true, true, false, true, true, QStringLiteral("Save this version")},
        // Files both versions changed: only Save, once each file has a choice.
        {"conflict, choosing", choosing, false, false, false, false, false, true,
         QStringLiteral("Choose what to keep in each file")},
        {"conflict, chosen", chosen, true, false, false, false, false, true,
         QStringLiteral("Save your choices and share them")},
        {"conflict, AI pending", chosenWhileAi, false, false, false, false, false, true, QStringLiteral("AI is working")},
    };
    // Non-fatal checks with the row's name let one run report every mismatch of every row.
    for (const Case& c : cases) {
        const ProjectCloudSyncDialogRules r = ProjectCloudSyncDialogRules::of(c.state);
        EXPECT_EQ(r.saveAllowed, c.save) << c.name;
        EXPECT_EQ(r.discardAllowed, c.discard) << c.name;
        EXPECT_EQ(r.fetchAllowed, c.fetch) << c.name;
        EXPECT_EQ(r.branchActionsAllowed, c.branch) << c.name;
        EXPECT_EQ(r.undoAllowed, c.undo) << c.name;
        EXPECT_EQ(r.mayClose, c.mayClose) << c.name;
        EXPECT_EQ(r.saveTooltip, c.saveTooltip) << c.name;
    }
    // Discarding while the AI still writes the files is withheld, and says why.
    EXPECT_EQ(ProjectCloudSyncDialogRules::of(ai).discardTooltip,
              QStringLiteral("AI is working \u2014 discard once it has finished"));
    EXPECT_EQ(ProjectCloudSyncDialogRules::of(clean).discardTooltip, QStringLiteral("No unsaved changes to discard"));
    // The close button explains itself differently for a discard and for another running action;
    // both withhold closing, while a save started in the dialog does not.
    EXPECT_EQ(ProjectCloudSyncDialogRules::of(discarding).closeTooltip, QStringLiteral("Finish discard to close"));
    EXPECT_EQ(ProjectCloudSyncDialogRules::of(controllerBusy).closeTooltip,
              QStringLiteral("Finish this action to close"));
    EXPECT_EQ(ProjectCloudSyncDialogRules::of(incoming).fetchTooltip, QStringLiteral("Fetch and load the latest main"));
    EXPECT_EQ(ProjectCloudSyncDialogRules::of(choosing).fetchTooltip, QStringLiteral("Choose what to keep in each file first"));
    // Zero drops the number altogether, so the tab never reads "Changes (0)".
    EXPECT_EQ(ProjectCloudSyncDialogRules::changesTabLabel(0), QStringLiteral("Changes"));
    EXPECT_EQ(ProjectCloudSyncDialogRules::changesTabLabel(2), QStringLiteral("Changes (2)"));

    // Another caller's "Saving…" shows the spinner on Save; a fetch shows on Fetch.
    ProjectCloudSyncDialogState chip = controllerBusy;
    chip.busyMessage = QStringLiteral("Saving\u2026");
    EXPECT_TRUE(ProjectCloudSyncDialogRules::of(chip).savingShown);
    chip.busyMessage = QStringLiteral("Fetching\u2026");
    EXPECT_FALSE(ProjectCloudSyncDialogRules::of(chip).savingShown);
    EXPECT_TRUE(ProjectCloudSyncDialogRules::of(chip).fetchingShown);

    // The carry question: keep here is false, take along true, cancel stops.
    EXPECT_EQ(cloudSyncCarryFlag(CloudSyncCarryAnswer::keepHere), false);
    EXPECT_EQ(cloudSyncCarryFlag(CloudSyncCarryAnswer::takeWithMe), true);
    EXPECT_EQ(cloudSyncCarryFlag(CloudSyncCarryAnswer::cancel), std::nullopt);
}

TEST(CloudSyncChanges, OneListJoinsGitChangesWithUnsavedFilesOnDisk)
{
    QTemporaryDir dir;
    // Only these two files exist on disk. `lib/only_in_editor.dart` is left out on purpose, as the
    // merge depends on whether an unsaved path is there.
    writeTreeFile(dir.filePath(QStringLiteral("lib/edited.dart")));
    writeTreeFile(dir.filePath(QStringLiteral("Z.dart")));
    // `lib/b.dart` appears twice; the result keeps one entry with the later kind, deleted.
    const QList<CloudPushFileChangeView> git{{QStringLiteral("lib/b.dart"), CloudPushFileChangeKind::added},
                                             {QStringLiteral("a.dart"), CloudPushFileChangeKind::modified},
                                             {QStringLiteral("lib/b.dart"), CloudPushFileChangeKind::deleted}};
    const QStringList unsaved{QStringLiteral("lib/edited.dart"), QStringLiteral("lib/only_in_editor.dart"),
                              QStringLiteral("Z.dart"), QStringLiteral(".git/config"), QStringLiteral("a.dart")};
    // Of the five unsaved paths two are added as modified, `lib/edited.dart` and `Z.dart`. The
    // path known only to the editor and the one below `.git` are dropped, and `a.dart` is already
    // in the git list, so it is not doubled. Sorting respects case, which puts `Z.dart` before
    // `a.dart`.
    const QList<CloudPushFileChangeView> merged = cloudSyncMergedChanges(git, unsaved, dir.path());
    EXPECT_EQ(merged, (QList<CloudPushFileChangeView>{
                          {QStringLiteral("Z.dart"), CloudPushFileChangeKind::modified},
                          {QStringLiteral("a.dart"), CloudPushFileChangeKind::modified},
                          {QStringLiteral("lib/b.dart"), CloudPushFileChangeKind::deleted},
                          {QStringLiteral("lib/edited.dart"), CloudPushFileChangeKind::modified},
                      }));
    // Without a folder an unsaved path is listed without looking at the disk.
    EXPECT_EQ(cloudSyncMergedChanges({}, {QStringLiteral("lib/only_in_editor.dart")}, std::nullopt).size(), 1);
}

// Diffs are loaded asynchronously, so an answer may arrive after the user has moved on. Each
// `begin()` makes the earlier numbers outdated, and an answer counts only if its number is the
// newest and its path is still the selected one.
TEST(CloudSyncChanges, OnlyTheNewestDiffRequestForTheSelectedPathApplies)
{
    CloudSyncDiffRequests requests;
    const int first = requests.begin();
    const int second = requests.begin();
    const std::optional<QString> selected = QStringLiteral("b.dart");
    EXPECT_FALSE(requests.accepts(first, selected, QStringLiteral("a.dart")));
    // The number is the newest here, but the answer belongs to `a.dart` while `b.dart` is
    // selected, so it must not fill the panel.
    EXPECT_FALSE(requests.accepts(second, selected, QStringLiteral("a.dart")));
    EXPECT_TRUE(requests.accepts(second, selected, QStringLiteral("b.dart")));
}

TEST(CloudSyncChanges, PanelLabelsAndTitles)
{
    using Labels = std::pair<std::optional<QString>, QString>;
    // The path is split at its last slash. A file at the top has no folder value at all rather
    // than an empty one, and without a selection the name gives way to a placeholder title.
    EXPECT_EQ(cloudSyncDiffPanelLabels(QStringLiteral("lib/src/app.dart")),
              Labels(QStringLiteral("lib/src"), QStringLiteral("app.dart")));
    EXPECT_EQ(cloudSyncDiffPanelLabels(QStringLiteral("README.md")), Labels(std::nullopt, QStringLiteral("README.md")));
    EXPECT_EQ(cloudSyncDiffPanelLabels(std::nullopt), Labels(std::nullopt, QStringLiteral("Diff preview")));
    EXPECT_EQ(cloudSyncChangedFilesPanelTitle(0), QStringLiteral("Changed files"));
    EXPECT_EQ(cloudSyncChangedFilesPanelTitle(1), QStringLiteral("1 changed file"));
    EXPECT_EQ(cloudSyncChangedFilesPanelTitle(2), QStringLiteral("2 changed files"));
}

TEST(CloudSyncVersionRow, AgeCountsAndActorLabels)
{
    const std::optional<QString> me = QStringLiteral("user-me");
    struct Case {
        QString author;
        QString label;
    };
    // The user's own id wins, and an empty id gets a fixed text. An id of 8 characters is shown
    // whole, while the one of 20 is cut to an ellipsis and its last six characters.
    for (const Case& c : {Case{QStringLiteral("user-me"), QStringLiteral("You")},
                          Case{QString(), QStringLiteral("Unknown member")},
                          Case{QStringLiteral("12345678"), QStringLiteral("12345678")},
                          Case{QStringLiteral("abcdefghijklmnopqrst"), QStringLiteral("\u2026opqrst")}})
        EXPECT_EQ(CloudSyncVersionRow::actorLabel(c.author, me), c.label) << c.author.toStdString();

    // A fixed time keeps the age independent of the real clock: 3 × 3600 seconds before 12:00 is
    // 09:00, which gives "3h ago".
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
    CloudPushHistorySummary entry{QStringLiteral("c1"), now.addSecs(-3 * 3600), QString(), 0, QString()};
    EXPECT_EQ(CloudSyncVersionRow::ageText(entry, now), QStringLiteral("3h ago"));
    // An empty message is left out together with its separator, so the text starts with the file
    // count.
    EXPECT_EQ(CloudSyncVersionRow::detailText(entry, me), QStringLiteral("0 file changes \u00B7 Unknown member"));
    entry.fileCount = 1;
    entry.message = QStringLiteral("Login form");
    entry.authorId = QStringLiteral("user-me");
    EXPECT_EQ(CloudSyncVersionRow::detailText(entry, me), QStringLiteral("Login form \u00B7 1 file change \u00B7 You"));
}

// A step returns the index to select, or no value when the selection should stay where it is.
// Steps end at the borders of the list and do not wrap round.
TEST(CloudSyncListKeys, ArrowStepsClampAndStartFromTheSelection)
{
    const QList<CloudPushHistorySummary> versions{{QStringLiteral("a")}, {QStringLiteral("b")}, {QStringLiteral("c")}};
    // Without a selection the first version counts as the current one, so a step down goes to
    // index 1 and a step up goes nowhere.
    EXPECT_EQ(CloudSyncListKeys::versionStep(versions, std::nullopt, +1), 1);
    EXPECT_EQ(CloudSyncListKeys::versionStep(versions, std::nullopt, -1), std::nullopt);
    EXPECT_EQ(CloudSyncListKeys::versionStep(versions, QStringLiteral("c"), +1), std::nullopt);
    EXPECT_EQ(CloudSyncListKeys::versionStep(versions, QStringLiteral("b"), -1), 0);
    EXPECT_EQ(CloudSyncListKeys::versionStep({}, std::nullopt, +1), std::nullopt);

    const QList<CloudPushFileChangeView> files{{QStringLiteral("x")}, {QStringLiteral("y")}};
    // Files differ from versions here: without a selection none counts as current, so the first
    // step down lands on index 0 instead of 1.
    EXPECT_EQ(CloudSyncListKeys::fileStep(files, std::nullopt, +1), 0);
    EXPECT_EQ(CloudSyncListKeys::fileStep(files, std::nullopt, -1), std::nullopt);
    EXPECT_EQ(CloudSyncListKeys::fileStep(files, QStringLiteral("x"), +1), 1);
    EXPECT_EQ(CloudSyncListKeys::fileStep(files, QStringLiteral("y"), +1), std::nullopt);
}
