/*
 * Turns plain state values into what the save screens show, keeping nothing between calls. The
 * chip and dialog functions each take one state struct and fill one result struct through chains
 * of conditions where the first match wins, so the order of the branches is itself the rule. The
 * Changes list also looks at the disk, to drop unsaved paths that have no file in the project
 * folder. The list helpers turn versions and files into row texts, and arrow steps into a new
 * index, or none when the selection stays.
 */
#include "services/project/project_cloud_sync_presentation.h"

#include "infra/file_system/safe_join.h"
#include "model/sync/project_cloud_sync_status.h"
#include "services/project/project_disk_sync_helper.h"

#include <QFileInfo>
#include <QMap>

#include <algorithm>

// ---- the toolbar chip -------------------------------------------------------------

bool CloudSyncChip::isSaved(const CloudSyncChipState& state)
{
    // Unsaved work or a waiting version overrules the controller's flag. look() relies on this:
    // saved and hasIncomingVersion are never true together, so it may test them in either order.
    if (state.hasUnsavedChanges || state.hasIncomingVersion)
        return false;
    return state.showsSavedChrome;
}

// Each part of the chip has its own precedence. With isBusy set, the message "Saving" and the
// error "offline", the label is "Save failed", the tooltip "Saving… — tap to open", the icon
// progress and both colours danger. A change to one chain does not carry over to the others.
CloudSyncChipLook CloudSyncChip::look(const CloudSyncChipState& state)
{
    // The kind of work is read from the wording of the message, in lower case, so rewording a busy
    // message can change what the chip shows. Busy without a message counts as saving in the label
    // and tooltip.
    const QString busy = state.busyMessage.value_or(QString()).toLower();
    const bool loading = state.isBusy && (busy.contains(QStringLiteral("loading")) || busy.contains(QStringLiteral("fetch")));
    const bool progress = state.isBusy && (busy.contains(QStringLiteral("saving")) || state.lastError.has_value());
    const bool saved = isSaved(state);

    CloudSyncChipLook out;
    // Being busy does not disable the chip, which is why the busy tooltips can still say "tap to
    // open".
    out.enabled = !state.viewOnly;
    if (state.lastError)
        out.label = QStringLiteral("Save failed");
    else if (loading)
        out.label = QStringLiteral("Fetching\u2026");
    else if (state.isBusy)
        out.label = QStringLiteral("Saving\u2026");
    else if (state.hasIncomingVersion)
        out.label = QStringLiteral("Fetch");
    else if (state.hasUnsavedChanges)
        out.label = QStringLiteral("Save");
    else
        out.label = QStringLiteral("Saved");

    // Running work comes before an error here, unlike in the label, so the error's own text
    // appears only once nothing runs.
    if (state.viewOnly)
        out.tooltip = QStringLiteral("View-only \u2014 saving disabled");
    else if (loading)
        out.tooltip = QStringLiteral("Fetching\u2026 \u2014 tap to open");
    else if (state.isBusy)
        out.tooltip = QStringLiteral("Saving\u2026 \u2014 tap to open");
    else if (state.lastError)
        out.tooltip = *state.lastError;
    else if (state.hasIncomingVersion)
        out.tooltip = QStringLiteral("A newer version is available \u2014 tap to open Save");
    else if (state.hasUnsavedChanges)
        out.tooltip = QStringLiteral("Unsaved changes \u2014 tap to open Save");
    else
        out.tooltip = QStringLiteral("All saved \u2014 tap to open Save");

    // A plain fetch without an error does not count as progress and falls through to sync or save.
    // The isBusy test beside saved keeps the done cloud from showing while work runs.
    if (progress)
        out.icon = CloudSyncChipIcon::progress;
    else if (state.lastError)
        out.icon = CloudSyncChipIcon::cloudOff;
    else if (saved && !state.isBusy)
        out.icon = CloudSyncChipIcon::cloudDone;
    else if (state.hasIncomingVersion)
        out.icon = CloudSyncChipIcon::sync;
    else
        out.icon = CloudSyncChipIcon::save;

    if (state.lastError)
        out.iconColor = OrvanePalette::danger;
    else if (state.isBusy)
        out.iconColor = OrvanePalette::secondary;
    else if (saved)
        out.iconColor = savedGreen;
    else if (state.hasIncomingVersion)
        out.iconColor = incomingOrange;
    else
        out.iconColor = OrvanePalette::secondary;

    // Quieter than the icon colour: busy and saved share the text colour, and secondary is left
    // for unsaved changes.
    if (state.lastError)
        out.labelColor = OrvanePalette::danger;
    else if (state.isBusy || saved)
        out.labelColor = OrvanePalette::textSecondary;
    else if (state.hasIncomingVersion)
        out.labelColor = incomingOrange;
    else if (state.hasUnsavedChanges)
        out.labelColor = OrvanePalette::secondary;
    else
        out.labelColor = OrvanePalette::textSecondary;
    return out;
}

// ---- the Save dialog ----------------------------------------------------------------

ProjectCloudSyncDialogRules ProjectCloudSyncDialogRules::of(const ProjectCloudSyncDialogState& s)
{
    // Works in two passes: the ordinary rules first, then the conflict block, which overwrites
    // them and so has to stay below them.
    ProjectCloudSyncDialogRules r;
    r.busy = s.controllerBusy || s.saving || s.discarding;
    // What save, fetch, branch actions and undo have in common. Discard spells out its own
    // conditions because it does not wait for the Firebase setup.
    const bool gated = s.syncAllowed && !r.busy && !s.aiTurnBlocking && !s.firebaseSetupRunning;
    // A last error keeps Save pressable even with no changes and nothing outgoing, so the user can
    // try again.
    r.saveAllowed = gated && (s.hasChanges || s.outgoing > 0 || s.hasLastError);
    r.discardAllowed = s.syncAllowed && s.hasChanges && !r.busy && !s.aiTurnBlocking;
    r.fetchAllowed = gated;
    r.branchActionsAllowed = r.fetchAllowed && s.isGitRepo;
    // Undo also needs an incoming count of 0; a single incoming version withholds it while fetch
    // stays allowed.
    r.undoAllowed = r.fetchAllowed && s.incoming < 1;
    const QString busy = s.busyMessage.value_or(QString()).toLower();
    // The saving flag counts even when the message says nothing of it, while fetching is known
    // from the message alone.
    r.savingShown = r.busy && (busy.contains(QStringLiteral("saving")) || s.saving);
    r.fetchingShown = r.busy && busy.contains(QStringLiteral("fetch"));
    // The saving flag is not looked at, so mayClose can be true while busy is true as well.
    r.mayClose = !s.discarding && !s.controllerBusy;

    // An allowed Save still warns about an incoming version. With sync not allowed, the caller's
    // blockedReason is shown unchanged.
    if (r.saveAllowed)
        r.saveTooltip = s.incoming < 1 ? QStringLiteral("Save this version")
                                       : QStringLiteral("Save a version. Fetch the newer version first to keep both.");
    else if (s.syncAllowed)
        r.saveTooltip = s.firebaseSetupRunning ? QStringLiteral("Finishing Firebase setup\u2026")
                        : s.aiTurnBlocking     ? QStringLiteral("AI is working")
                                               : QStringLiteral("All changes saved");
    else
        r.saveTooltip = s.blockedReason;

    if (r.discardAllowed)
        r.discardTooltip = QStringLiteral("Discard unsaved changes");
    else if (s.syncAllowed && s.hasChanges && s.aiTurnBlocking)
        r.discardTooltip = QStringLiteral("AI is working \u2014 discard once it has finished");
    else
        r.discardTooltip = QStringLiteral("No unsaved changes to discard");

    r.fetchTooltip = (s.incoming < 1 ? QStringLiteral("Fetch the latest ") : QStringLiteral("Fetch and load the latest "))
                     + s.currentBranch;
    if (s.conflictPending) {
        const QString chooseFirst = QStringLiteral("Choose what to keep in each file first");
        // Replaces the ordinary condition: complete choices are enough, even with no changes and
        // an outgoing count of 0.
        r.saveAllowed = gated && s.conflictChoicesComplete;
        // When gated is false neither branch runs and the tooltip set earlier stays, for example
        // "AI is working".
        if (r.saveAllowed)
            r.saveTooltip = QStringLiteral("Save your choices and share them");
        else if (gated)
            r.saveTooltip = QStringLiteral("Choose what to keep in each file");
        r.discardAllowed = false;
        r.fetchAllowed = false;
        r.branchActionsAllowed = false;
        r.undoAllowed = false;
        r.discardTooltip = chooseFirst;
        r.fetchTooltip = chooseFirst;
    }
    // Discarding and controllerBusy can both be set; the discard text then wins.
    r.closeTooltip = r.mayClose       ? QStringLiteral("Close (Esc)")
                     : s.discarding ? QStringLiteral("Finish discard to close")
                                    : QStringLiteral("Finish this action to close");
    return r;
}

QString ProjectCloudSyncDialogRules::changesTabLabel(int changeCount)
{
    // Zero and negative counts give the bare label.
    return changeCount >= 1 ? QStringLiteral("Changes (%1)").arg(changeCount) : QStringLiteral("Changes");
}

std::optional<bool> cloudSyncCarryFlag(CloudSyncCarryAnswer answer)
{
    // An optional holding false is not an empty one. Callers must test for a value before reading
    // it, or keepHere would be mistaken for cancel. Leaving out a default case lets the compiler
    // warn when an answer is added.
    switch (answer) {
    case CloudSyncCarryAnswer::keepHere:
        return false;
    case CloudSyncCarryAnswer::takeWithMe:
        return true;
    case CloudSyncCarryAnswer::cancel:
        break;
    }
    return std::nullopt;
}

// ---- the Changes list -----------------------------------------------------------------

QList<CloudPushFileChangeView> cloudSyncMergedChanges(const QList<CloudPushFileChangeView>& gitChanges,
                                                      const QStringList& unsavedPaths,
                                                      const std::optional<QString>& projectFolder)
{
    // Keyed by path, so a path gives one row and values() comes out already sorted.
    QMap<QString, CloudPushFileChangeView> byPath;
    for (const CloudPushFileChangeView& change : gitChanges)
        byPath.insert(change.path, change);
    // Git's rows are in the map by now, so git's change kind is kept for a path that is also
    // unsaved. The same contains test drops a path repeated in unsavedPaths.
    for (const QString& path : unsavedPaths) {
        if (!ProjectDiskSyncHelper::shouldIncludeInCloudSync(path) || byPath.contains(path))
            continue;
        // The copy with forward slashes serves the disk check only; the row keeps the path as it
        // was given. A path that safeJoin refuses is left out just like one with no file.
        if (projectFolder) {
            QString relative = path;
            relative.replace(u'\\', u'/');
            if (relative.isEmpty())
                continue;
            const std::optional<QString> full = safeJoin(*projectFolder, relative);
            if (!full || !QFileInfo::exists(*full))
                continue;
        }
        byPath.insert(path, CloudPushFileChangeView{path, CloudPushFileChangeKind::modified});
    }
    // QMap orders its keys by QString's operator<, which compares UTF-16 code units.
    return byPath.values();
}

std::pair<std::optional<QString>, QString> cloudSyncDiffPanelLabels(const std::optional<QString>& path)
{
    // "lib/src/a.dart" gives the subtitle "lib/src" and the title "a.dart"; "a.dart" alone has no
    // folder and so no subtitle. A blank path counts as nothing selected.
    const QString trimmed = path.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return {std::nullopt, QStringLiteral("Diff preview")};
    QStringList parts = trimmed.split(u'/');
    if (parts.size() < 2)
        return {std::nullopt, trimmed};
    const QString title = parts.takeLast();
    return {parts.join(u'/'), title};
}

QString cloudSyncChangedFilesPanelTitle(int count)
{
    if (count == 0)
        return QStringLiteral("Changed files");
    return QStringLiteral("%1 changed file%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

// ---- the version and changed-file lists --------------------------------------------------

QString CloudSyncVersionRow::actorLabel(const QString& authorId, const std::optional<QString>& currentUserId)
{
    if (currentUserId && *currentUserId == authorId)
        return QStringLiteral("You");
    if (authorId.isEmpty())
        return QStringLiteral("Unknown member");
    // Ids of up to 8 characters are shown whole. "abcdefghij" has 10 and becomes "…efghij".
    if (authorId.size() > 8)
        return QStringLiteral("\u2026") + authorId.right(6);
    return authorId;
}

QString CloudSyncVersionRow::changeCountText(int count)
{
    return count == 1 ? QStringLiteral("1 file change") : QStringLiteral("%1 file changes").arg(count);
}

QString CloudSyncVersionRow::detailText(const CloudPushHistorySummary& entry, const std::optional<QString>& currentUserId)
{
    // The message "Fix login" with 3 files by the current user gives "Fix login · 3 file changes ·
    // You". An empty message takes its separator with it.
    QString out;
    if (!entry.message.isEmpty())
        out = entry.message + QStringLiteral(" \u00B7 ");
    out += changeCountText(entry.fileCount);
    out += QStringLiteral(" \u00B7 ") + actorLabel(entry.authorId, currentUserId);
    return out;
}

QString CloudSyncVersionRow::ageText(const CloudPushHistorySummary& entry, const QDateTime& now)
{
    return formatProjectCloudLastSynced(entry.savedAt, now);
}

std::optional<int> CloudSyncListKeys::versionStep(const QList<CloudPushHistorySummary>& entries,
                                                  const std::optional<QString>& selectedId, int step)
{
    if (entries.isEmpty())
        return std::nullopt;
    // A selected id that is no longer in the list is treated like no selection, as index 0. With
    // three entries and nothing selected, a step of 1 therefore gives 1, and a step of -1 gives
    // none.
    int index = 0;
    if (selectedId) {
        const auto found = std::find_if(entries.cbegin(), entries.cend(),
                                        [&](const CloudPushHistorySummary& entry) { return entry.id == *selectedId; });
        if (found != entries.cend())
            index = int(found - entries.cbegin());
    }
    // The early return for an empty list keeps the upper bound at 0 or more, which std::clamp
    // needs.
    const int next = std::clamp(index + step, 0, int(entries.size()) - 1);
    if (next == index)
        return std::nullopt;
    return next;
}

std::optional<int> CloudSyncListKeys::fileStep(const QList<CloudPushFileChangeView>& files,
                                               const std::optional<QString>& selectedPath, int step)
{
    if (files.isEmpty())
        return std::nullopt;
    const auto found = selectedPath ? std::find_if(files.cbegin(), files.cend(),
                                                   [&](const CloudPushFileChangeView& f) { return f.path == *selectedPath; })
                                    : files.cend();
    // Unlike versionStep, a missing selection is not taken as index 0: a step down selects the
    // first file instead of the second, and a step up does nothing.
    if (found == files.cend())
        return step > 0 ? std::optional<int>(0) : std::nullopt;
    const int index = int(found - files.cbegin());
    const int next = std::clamp(index + step, 0, int(files.size()) - 1);
    if (next == index)
        return std::nullopt;
    return next;
}
