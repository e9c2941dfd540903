#pragma once
// Removes lock files that a killed or crashed git left in a repository, and
// recognises the failure texts that call for it. Only locks older than the
// stale-lock age go, and only while no git run of ours works in the folder:
// a younger lock, or one taken while we run git, may belong to a git that is
// still at work.

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class GitWorkflowHelper;

class GitStaleLockHelper {
public:
    static constexpr std::chrono::milliseconds staleLockAge{10000};

    // The number of lock files removed. `maxAge` below the stale-lock age
    // counts as the stale-lock age. Nothing goes while `runs` (the program's
    // git runner) works in the folder.
    static int recover(const GitWorkflowHelper& runs, const QString& root,
                       std::optional<std::chrono::milliseconds> maxAge = std::nullopt);

    static bool isLockContentionError(const QString& text);
    static bool isTimeoutError(const QString& text);
    static QString gitDirFor(const QString& root);
    static QStringList lockFilesUnder(const QString& gitDir);

    GitStaleLockHelper() = delete;
};
