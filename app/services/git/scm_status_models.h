#pragma once
// Models read from git's output: the working tree's status, the version log
// and the changed files of one version. Each parser takes both the line form
// and the NUL-separated form (-z) that the runner asks for where it can.

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

enum class ScmFileStatus { unchanged, modified, added, deleted, renamed, copied, untracked, ignored, conflict };

ScmFileStatus scmFileStatusFromChar(QChar column);

struct ScmStatusEntryModel {
    QString path;
    ScmFileStatus indexStatus = ScmFileStatus::unchanged;
    ScmFileStatus worktreeStatus = ScmFileStatus::unchanged;

    // One line of "status --porcelain=v1"; none for a header, blank or short line.
    static std::optional<ScmStatusEntryModel> parsePorcelainLine(const QString& line);
    static QString normalizePorcelainPath(const QString& text);
    bool operator==(const ScmStatusEntryModel&) const = default;
};

struct ScmStatusSnapshotModel {
    std::optional<QString> branch;
    QList<ScmStatusEntryModel> entries;
    bool isGitRepo = false;

    int changedCount() const;
    // `error` is accepted and not used: a failed run parses whatever it printed.
    static ScmStatusSnapshotModel parseStatusOutput(const QString& output, const std::optional<QString>& error = {});
    static ScmStatusSnapshotModel empty() { return {}; }
};

struct GitLogEntry {
    QString sha;
    QString subject;
    QString author;
    QDateTime date; // local; the epoch start when git's text is unreadable
    int fileCount = 0;

    using PathFilter = std::function<bool(const QString&)>;
    static QList<GitLogEntry> parseLogOutput(const QString& output, const PathFilter& includePath = {});
};

struct GitNameStatusEntry {
    QString status;
    QString path;

    QString statusLetter() const { return status.isEmpty() ? QString() : status.left(1).toUpper(); }
    static QList<GitNameStatusEntry> parseNameStatusOutput(const QString& output);
};
