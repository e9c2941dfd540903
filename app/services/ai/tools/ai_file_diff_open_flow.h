#pragma once
// Opening a file that the assistant changed, from its change card or from the
// chat's list of edited files: as a change review when the change is still
// pending in the IDE (or the file is gone from disk and the assistant's text is
// known), else as a plain editor tab. A review that would show no change
// dismisses the path's pending change instead.
//
// Paths come from the agent: a path that is absolute, climbs with "..", or
// leaves the project folder once links are resolved is refused (nothing is
// opened, seeded or reviewed); a path that names something other than a
// regular file inside the project never opens as a deletion review.

// The file reads, the folder search and the diffs run on a worker; the
// neighbours are read and told on the calling (UI) thread.

#include "services/ai/tools/ai_file_diff_neighbours.h"

#include <QPointer>

#include <optional>

class QObject;

class AiFileDiffOpenFlow {
public:
    explicit AiFileDiffOpenFlow(AiFileDiffNeighbours neighbours) : m_n(neighbours) {}

    // The card's path in the project: resolved by the editor and, when that
    // file cannot be read or is empty, recovered by searching the folder.
    QCoro::Task<QString> projectPath(QString cardPath) const;

    // Opens the card's file. The flow is copied into the task; when `owner`
    // is given and goes while the worker runs, nothing is opened.
    static QCoro::Task<void> openCard(AiFileDiffNeighbours neighbours, AiFileDiffActivity card,
                                      QPointer<QObject> owner = {});
    void openEditedFile(const QString& path);

    // The text a review shows as the file after the change.
    std::optional<QString> preferredNewText(const AiFileDiffActivity& card, const std::optional<QString>& diskText,
                                            const QString& path, const QString& oldText);

    // Whether `path` may be opened: relative, without "..", inside the folder.
    bool isSafeProjectPath(const QString& path) const;

private:
    QCoro::Task<void> open(AiFileDiffActivity card, QPointer<QObject> owner, bool owned);
    void clearReviewState(const QString& path);
    void openDeletedFileReview(const QString& path, const QString& text, int lineCount);
    AiFileTextMap overlaidBaselines();

    AiFileDiffNeighbours m_n;
};
