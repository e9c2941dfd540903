#pragma once
// How source control describes saved versions and changed files to the
// screens. The values are filled from git by the git controller.

#include "kernels/diff/text_diff_result.h"

#include <QDateTime>
#include <QString>

#include <optional>

// How a project is stored in the cloud file store.
enum class CloudPushType { files, snapshot };

// "snapshot" is `snapshot`; every other text, or none, is `files`.
inline CloudPushType cloudPushTypeFromString(const QString& text)
{
    return text == QStringLiteral("snapshot") ? CloudPushType::snapshot : CloudPushType::files;
}

// The order is significant: screens pick colours and glyphs by position.
enum class CloudPushFileChangeKind { added, modified, deleted };

// One changed file in a list of changes.
struct CloudPushFileChangeView {
    QString path; // project-relative, "/" separators
    CloudPushFileChangeKind kind = CloudPushFileChangeKind::modified;
    bool operator==(const CloudPushFileChangeView&) const = default;
};

// One saved version in the version history.
struct CloudPushHistorySummary {
    QString id; // the full commit id
    QDateTime savedAt;
    // The commit's author name, or the signed-in user's id where the author is
    // the fixed local identity; may be empty.
    QString authorId;
    int fileCount = 0;
    QString message; // may be empty
    bool operator==(const CloudPushHistorySummary&) const = default;
};

// The diff of one file as the diff panes show it.
struct CloudPushFileDiffResult {
    QString path;
    CloudPushFileChangeKind kind = CloudPushFileChangeKind::modified;
    TextDiffResult diff; // the empty result when no diff can be shown
    std::optional<QString> notice; // shown instead of a diff
    bool operator==(const CloudPushFileDiffResult&) const = default;
};
