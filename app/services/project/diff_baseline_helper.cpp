// Which text counts as the "before" side of a file's diff.
#include "services/project/diff_baseline_helper.h"

#include "services/git/git_diff_baseline_helper.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_workspace_helper.h"

// Both sides of a lookup go through this function, so a key and a path that differ only in slash
// direction or a leading "/" compare equal.
QString DiffBaselineHelper::normalizedKey(const QString& path)
{
    QString normal = ProjectDiskSyncHelper::normalizePath(path);
    if (normal.startsWith(QLatin1Char('/')))
        normal.remove(0, 1);
    return normal;
}

bool DiffBaselineHelper::isUsableBaselineText(QStringView text)
{
    // The marker counts as missing only when it is the whole text; a longer text that merely
    // begins with it is a real baseline.
    return !text.isEmpty() && !(text.size() == 1 && text.front() == omittedTextMarker);
}

QString DiffBaselineHelper::resolveBeforeEdit(GitDiffBaselineHelper& committed, const std::optional<QString>& known,
                                              const std::optional<QString>& projectFolder, const QString& path,
                                              const std::optional<QString>& workbenchContent)
{
    // An empty known baseline is treated like none at all and falls through to the later sources.
    if (known && !known->isEmpty())
        return *known;
    if (workbenchContent && !workbenchContent->isEmpty())
        return *workbenchContent;
    if (projectFolder && !projectFolder->isEmpty()) {
        // A file that can be read ends the search even when it is empty, so the committed text is
        // consulted only when the read gives no value.
        if (std::optional<QString> disk = ProjectWorkspaceHelper::readFileSync(*projectFolder, path))
            return *disk;
        const std::optional<QString> head =
            committed.headContent(*projectFolder, ProjectDiskSyncHelper::normalizePath(path));
        if (head && !head->isEmpty())
            return *head;
    }
    return QString();
}

QString DiffBaselineHelper::repairStoredBaseline(GitDiffBaselineHelper& committed,
                                                 const std::optional<QString>& projectFolder, const QString& path,
                                                 const QString& stored)
{
    // Without a project folder there is no repository to ask, so the stored text goes back as it
    // is, empty or not.
    if (!stored.isEmpty() || !projectFolder || projectFolder->isEmpty())
        return stored;
    const std::optional<QString> head =
        committed.headContent(*projectFolder, ProjectDiskSyncHelper::normalizePath(path));
    return head && !head->isEmpty() ? *head : stored;
}

// Follows the same rule as repairStoredBaseline. The strings are taken by value so they live in
// the coroutine across the await; `committed` is a reference and must outlive the task.
QCoro::Task<QString> DiffBaselineHelper::repairStoredBaselineAsync(GitDiffBaselineHelper& committed,
                                                                   std::optional<QString> projectFolder, QString path,
                                                                   QString stored)
{
    if (!stored.isEmpty() || !projectFolder || projectFolder->isEmpty())
        co_return stored;
    auto reading = committed.headContentAsync(*projectFolder, ProjectDiskSyncHelper::normalizePath(path));
    const std::optional<QString> head = co_await reading;
    co_return head && !head->isEmpty() ? *head : stored;
}

std::optional<QString> DiffBaselineHelper::lookupInBaselineMap(const QMap<QString, QString>& baselines,
                                                               const QString& path)
{
    return lookupByPath(baselines, path, true);
}

// Tries the exact key, then the normalized key, then the file name alone. With `usableOnly`, a hit
// whose value is empty or the marker does not end the search but lets the next step try.
std::optional<QString> DiffBaselineHelper::lookupByPath(const QMap<QString, QString>& baselines, const QString& path,
                                                        bool usableOnly)
{
    const auto accepted = [usableOnly](const QString& value) { return !usableOnly || isUsableBaselineText(value); };
    if (baselines.isEmpty())
        return std::nullopt;
    if (const auto exact = baselines.constFind(path); exact != baselines.cend() && accepted(*exact))
        return *exact;
    const QString normal = normalizedKey(path);
    if (const auto found = baselines.constFind(normal); found != baselines.cend() && accepted(*found))
        return *found;
    const QString segment = normal.section(QLatin1Char('/'), -1);
    // A path that ends in "/" has no file name to match by, so it finds nothing here.
    if (normal.isEmpty() || segment.isEmpty())
        return std::nullopt;
    // The slash in front keeps whole names apart: "a.dart" matches "lib/a.dart" but not
    // "lib/data.dart".
    const QString ending = QLatin1Char('/') + segment;
    std::optional<QString> matchedKey;
    std::optional<QString> value;
    for (auto it = baselines.cbegin(); it != baselines.cend(); ++it) {
        if (!accepted(it.value()))
            continue;
        const QString key = normalizedKey(it.key());
        if (key != segment && !key.endsWith(ending))
            continue;
        // Two different files with this name make the answer ambiguous, so none is given. Keys
        // that normalize alike, such as "/lib/a.dart" and "lib\a.dart", are one file, and the
        // later one in map order supplies the value.
        if (matchedKey && *matchedKey != key)
            return std::nullopt;
        matchedKey = key;
        value = it.value();
    }
    return value;
}
