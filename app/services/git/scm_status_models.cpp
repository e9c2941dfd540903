/*
 * Turns text printed by git into plain structs, without running git or keeping state between
 * calls. The status and name-status parsers look for a NUL character: if there is one, records are
 * split on NUL and paths are not unquoted, otherwise the text is read line by line and quoted
 * paths are unwrapped. The log parser works by lines and gathers the paths that follow each commit
 * header. Pieces that don't fit the expected shape are skipped without an error, so empty text
 * gives an empty list or a snapshot without entries.
 */
#include "services/git/scm_status_models.h"

#include "services/git/git_text.h"

#include <QSet>
#include <QTimeZone>

namespace {

using GitText::slashed;
using GitText::stripTrailing;

const QChar nul(QChar::Null);

QString unquoted(const QString& text)
{
    // The size check keeps a lone quote character from counting as both the opening and the
    // closing one.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    return text;
}

// Cuts the upstream part off: "## main...origin/main [ahead 1]" gives "main". A header without
// "..." is kept whole after the "##".
QString headerBranch(const QString& header)
{
    return header.mid(2).trimmed().split(QStringLiteral("...")).first().trimmed();
}

ScmStatusEntryModel entryOf(QChar index, QChar worktree, QString path)
{
    return {std::move(path), scmFileStatusFromChar(index), scmFileStatusFromChar(worktree)};
}

// "XY path\0" records; a rename or copy is followed by its origin's record.
void readNulStatus(const QString& output, ScmStatusSnapshotModel& snapshot)
{
    const QStringList records = output.split(nul);
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QString& record = records.at(i);
        if (record.startsWith(QStringLiteral("##"))) {
            snapshot.branch = headerBranch(record);
            continue;
        }
        // The shortest record is two status letters, a space and one path character. The check
        // also drops the empty piece that split leaves after the last NUL.
        if (record.size() < 4)
            continue;
        const QChar index = record.at(0);
        // With -z the new path comes first and the old one follows as a bare record. Without this
        // step the old path would be read as a status record of its own, its first letters taken
        // for status columns.
        if (index == QLatin1Char('R') || index == QLatin1Char('C'))
            ++i; // the origin path
        const QString path = record.mid(3);
        if (record.startsWith(QStringLiteral("?? ")))
            snapshot.entries.append({path, ScmFileStatus::untracked, ScmFileStatus::untracked});
        else
            snapshot.entries.append(entryOf(index, record.at(1), path));
    }
}

} // namespace

ScmFileStatus scmFileStatusFromChar(QChar column)
{
    // A blank column means no change on that side; it falls to the default together with letters
    // not listed here.
    switch (column.unicode()) {
    case 'M': return ScmFileStatus::modified;
    case 'A': return ScmFileStatus::added;
    case 'D': return ScmFileStatus::deleted;
    case 'R': return ScmFileStatus::renamed;
    case 'C': return ScmFileStatus::copied;
    case '?': return ScmFileStatus::untracked;
    case '!': return ScmFileStatus::ignored;
    case 'U': return ScmFileStatus::conflict;
    default: return ScmFileStatus::unchanged;
    }
}

QString ScmStatusEntryModel::normalizePorcelainPath(const QString& text)
{
    QString path = text.trimmed();
    // In the line form a rename reads "old -> new" and only the new path is kept. The cut comes
    // before unquoting because git quotes each side by itself.
    const qsizetype arrow = path.lastIndexOf(QStringLiteral(" -> "));
    if (arrow >= 0)
        path = path.mid(arrow + 4).trimmed();
    return slashed(unquoted(path));
}

std::optional<ScmStatusEntryModel> ScmStatusEntryModel::parsePorcelainLine(const QString& rawLine)
{
    const QString line = stripTrailing(rawLine);
    if (line.isEmpty() || line.startsWith(QStringLiteral("##")))
        return std::nullopt;
    if (line.startsWith(QStringLiteral("?? ")))
        return ScmStatusEntryModel{normalizePorcelainPath(line.mid(3)), ScmFileStatus::untracked,
                                   ScmFileStatus::untracked};
    // Only the end of the line may be stripped, since a leading blank is the index column: " M
    // a.txt" gives index unchanged, worktree modified and the path from position 3.
    if (line.size() < 4)
        return std::nullopt;
    QString path = normalizePorcelainPath(line.mid(3));
    if (path.isEmpty())
        return std::nullopt;
    return entryOf(line.at(0), line.at(1), std::move(path));
}

// Counts paths, not changes: a file altered in both the index and the work tree adds one.
// Untracked and ignored entries count too, as neither status is unchanged.
int ScmStatusSnapshotModel::changedCount() const
{
    int count = 0;
    for (const ScmStatusEntryModel& entry : entries) {
        if (entry.indexStatus != ScmFileStatus::unchanged || entry.worktreeStatus != ScmFileStatus::unchanged)
            ++count;
    }
    return count;
}

ScmStatusSnapshotModel ScmStatusSnapshotModel::parseStatusOutput(const QString& output,
                                                                 const std::optional<QString>& /*error*/)
{
    ScmStatusSnapshotModel snapshot;
    // Set whatever the text holds, so the caller must know the folder is a repository before
    // parsing; a default snapshot says false.
    snapshot.isGitRepo = true;
    if (output.contains(nul)) {
        readNulStatus(output, snapshot);
        return snapshot;
    }
    for (const QString& raw : output.split(QLatin1Char('\n'))) {
        const QString line = stripTrailing(raw);
        if (line.startsWith(QStringLiteral("##"))) {
            snapshot.branch = headerBranch(line);
            continue;
        }
        if (auto entry = ScmStatusEntryModel::parsePorcelainLine(line))
            snapshot.entries.append(*entry);
    }
    return snapshot;
}

QList<GitLogEntry> GitLogEntry::parseLogOutput(const QString& output, const PathFilter& includePath)
{
    QList<GitLogEntry> result;
    std::optional<GitLogEntry> current;
    QSet<QString> seen;
    // Closes the commit being gathered and clears the seen paths, so that the same file counts
    // again in the next commit. With no open commit it adds nothing.
    auto finish = [&] {
        if (current && !current->sha.isEmpty() && current->date.isValid())
            result.append(*current);
        current.reset();
        seen.clear();
    };
    const QChar unitSeparator(0x1f);
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(unitSeparator);
        // A line is a commit header when it has at least four fields split by 0x1f and a first
        // field of seven or more characters. Other lines are taken as paths of the open commit,
        // and those before the first header are dropped.
        if (fields.size() >= 4 && fields.at(0).trimmed().size() >= 7) {
            finish();
            GitLogEntry entry;
            entry.sha = fields.at(0).trimmed();
            entry.subject = fields.at(1).trimmed();
            entry.author = fields.at(2).trimmed();
            entry.date = QDateTime::fromString(fields.at(3).trimmed(), Qt::ISODate);
            // The epoch stands in for an unreadable date because finish drops entries whose date
            // is invalid; the commit stays in the log this way.
            entry.date = entry.date.isValid() ? entry.date.toLocalTime()
                                              : QDateTime::fromSecsSinceEpoch(0, QTimeZone::systemTimeZone());
            current = entry;
            continue;
        }
        if (!current)
            continue;
        const QString path = slashed(line.trimmed());
        if (path.isEmpty() || (includePath && !includePath(path)))
            continue;
        // A path listed twice under one commit counts once.
        if (!seen.contains(path)) {
            seen.insert(path);
            ++current->fileCount;
        }
    }
    // A commit is stored only when the next header arrives, so the last one needs this call.
    finish();
    return result;
}

QList<GitNameStatusEntry> GitNameStatusEntry::parseNameStatusOutput(const QString& output)
{
    QList<GitNameStatusEntry> result;
    // The quoted flag is false for the NUL form, where quote characters at both ends belong to the
    // file name and must stay.
    auto add = [&](const QString& status, const QString& rawPath, bool printedQuoted) {
        const QString path = slashed(rawPath.trimmed());
        if (!status.isEmpty() && !path.isEmpty())
            result.append({status, printedQuoted ? unquoted(path) : path});
    };
    if (output.contains(nul)) {
        // "status\0path\0", a rename or copy "R087\0old\0new\0".
        const QStringList fields = output.split(nul);
        for (qsizetype i = 0; i + 1 < fields.size();) {
            const QString status = fields.at(i).trimmed();
            const bool twoPaths = status.startsWith(QLatin1Char('R')) || status.startsWith(QLatin1Char('C'));
            // For "R087", "old", "new" at i = 0 the path is at 2 and the next record starts at 3;
            // for "M", "a" they are 1 and 2. A record cut short before its path ends the loop.
            const qsizetype pathAt = twoPaths ? i + 2 : i + 1;
            if (pathAt >= fields.size())
                break;
            add(status, fields.at(pathAt), false);
            i = pathAt + 1;
        }
        return result;
    }
    for (const QString& raw : output.split(QLatin1Char('\n'))) {
        const QString line = stripTrailing(raw);
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 2)
            continue;
        add(fields.at(0).trimmed(), fields.size() == 2 ? fields.at(1) : fields.last(), true);
    }
    return result;
}
