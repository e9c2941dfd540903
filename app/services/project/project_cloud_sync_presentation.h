#pragma once
// What the save screens show for a state of the project's versions, worked out
// from plain values so every rule can be checked on its own: the editor
// toolbar's save chip (label, tooltip, icon and colours by precedence), what
// the Save dialog lets the user press and why, the Changes list that joins
// git's changes with unsaved editor files, and the texts and keyboard steps of
// the version and changed-file lists. Pure; UI thread or not.
//
// One rule differs on purpose from a plain reading: "Discard all" is withheld
// while an AI turn of this project is pending (the turn is still writing the
// files a discard would restore), with a tooltip that says so.

#include "infra/theme_helper/theme_roles.h"
#include "model/sync/cloud_push_models.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// ---- the toolbar chip -------------------------------------------------------------

struct CloudSyncChipState {
    bool hasUnsavedChanges = false;
    bool hasIncomingVersion = false;
    // The git controller's saved chrome (ignored while changes or a newer version wait).
    bool showsSavedChrome = false;
    bool isBusy = false;
    std::optional<QString> busyMessage;
    std::optional<QString> lastError;
    bool viewOnly = false;
};

enum class CloudSyncChipIcon { progress, cloudOff, cloudDone, sync, save };

struct CloudSyncChipLook {
    QString label;
    QString tooltip;
    CloudSyncChipIcon icon = CloudSyncChipIcon::save;
    PaletteColor iconColor;
    PaletteColor labelColor;
    bool enabled = true;

    bool operator==(const CloudSyncChipLook&) const = default;
};

namespace CloudSyncChip {

inline constexpr PaletteColor savedGreen = ThemeRole::savedMark;
inline constexpr PaletteColor incomingOrange = OrvanePalette::primary;

bool isSaved(const CloudSyncChipState& state);
CloudSyncChipLook look(const CloudSyncChipState& state);

} // namespace CloudSyncChip

// ---- the Save dialog ----------------------------------------------------------------

struct ProjectCloudSyncDialogState {
    bool syncAllowed = true;
    QString blockedReason;
    bool aiTurnBlocking = false;
    bool firebaseSetupRunning = false;
    bool hasChanges = false;
    bool controllerBusy = false;
    std::optional<QString> busyMessage;
    bool saving = false;
    bool discarding = false;
    int outgoing = 0;
    int incoming = 0;
    bool hasLastError = false;
    bool isGitRepo = true;
    QString currentBranch = QStringLiteral("main");
    // Files both versions changed wait for the user's choice; Save settles
    // them once each has one, and nothing else that moves versions runs.
    bool conflictPending = false;
    bool conflictChoicesComplete = false;
};

struct ProjectCloudSyncDialogRules {
    bool busy = false;
    bool saveAllowed = false;
    bool discardAllowed = false;
    bool fetchAllowed = false;
    bool branchActionsAllowed = false;
    bool undoAllowed = false;
    bool savingShown = false;
    bool fetchingShown = false;
    bool mayClose = true;
    QString saveTooltip;
    QString discardTooltip;
    QString fetchTooltip;
    QString closeTooltip;

    static ProjectCloudSyncDialogRules of(const ProjectCloudSyncDialogState& state);
    // "Changes" or "Changes (N)".
    static QString changesTabLabel(int changeCount);
};

// The answer of "Change to …?" when unsaved work would be left behind.
enum class CloudSyncCarryAnswer { cancel, keepHere, takeWithMe };
// The carry flag of a branch change: none stops the change.
std::optional<bool> cloudSyncCarryFlag(CloudSyncCarryAnswer answer);

// ---- the Changes list -----------------------------------------------------------------

// The changes shown: git's changes by path (a later one of the same path wins),
// then each unsaved editor path that takes part in versions and that git does
// not list, as modified, when it exists in the project folder (every unsaved
// path counts when there is no folder); sorted by path in character order.
QList<CloudPushFileChangeView> cloudSyncMergedChanges(const QList<CloudPushFileChangeView>& gitChanges,
                                                      const QStringList& unsavedPaths,
                                                      const std::optional<QString>& projectFolder);

// (subtitle or none, title) of the diff column for a selected path.
std::pair<std::optional<QString>, QString> cloudSyncDiffPanelLabels(const std::optional<QString>& path);
// "Changed files", "1 changed file", "N changed files".
QString cloudSyncChangedFilesPanelTitle(int count);

// Only the newest diff request whose path is still selected may show its result.
class CloudSyncDiffRequests {
public:
    int begin() { return ++m_latest; }
    bool accepts(int request, const std::optional<QString>& selectedPath, const QString& path) const
    {
        return request == m_latest && selectedPath == path;
    }

private:
    int m_latest = 0;
};

// ---- the version and changed-file lists --------------------------------------------------

namespace CloudSyncVersionRow {

// "You", "Unknown member", "…" and the last 6 characters of a long id, else the id.
QString actorLabel(const QString& authorId, const std::optional<QString>& currentUserId);
// "1 file change", "N file changes".
QString changeCountText(int count);
// The second line: message (when any) · count · actor.
QString detailText(const CloudPushHistorySummary& entry, const std::optional<QString>& currentUserId);
// The first line: how long ago the version was saved.
QString ageText(const CloudPushHistorySummary& entry, const QDateTime& now);
inline const QString currentBadge = QStringLiteral("Current");

} // namespace CloudSyncVersionRow

namespace CloudSyncListKeys {

// The version to select after an arrow step: from the selected index (0 when
// none), clamped to the list; none when the index does not move.
std::optional<int> versionStep(const QList<CloudPushHistorySummary>& entries, const std::optional<QString>& selectedId,
                               int step);
// The file to select: from the selected file, clamped; with nothing selected
// only a step down selects the first file.
std::optional<int> fileStep(const QList<CloudPushFileChangeView>& files, const std::optional<QString>& selectedPath,
                            int step);

} // namespace CloudSyncListKeys
