/*
 * Turns explore and task activities into the text and states the work log shows. Group headers and
 * line verbs come from two ordered tables that are walked from the top, so the order of their
 * entries decides the output. The task functions all read the status through one lower-casing
 * helper and fall back to a default for missing fields. Nothing is kept between calls, so the
 * functions can be called in any order.
 */
#include "services/ai/display/ai_explore_group_display.h"

#include "infra/file_system/safe_join.h"
#include "services/project/project_disk_sync_helper.h"

#include <QStringList>

namespace {

// One column of the header. Several activity kinds may share a column: two searches and one glob
// read "3 searches".
struct Count {
    QList<AiExploreKind> kinds;
    const char16_t* one;
    const char16_t* more;
};

// In the order the header lists them.
const Count counts[] = {
    {{AiExploreKind::fileRead}, u"file", u"files"},
    {{AiExploreKind::search, AiExploreKind::glob, AiExploreKind::semanticSearch}, u"search", u"searches"},
    {{AiExploreKind::structureMap}, u"map", u"maps"},
    {{AiExploreKind::webSearch, AiExploreKind::browse}, u"web", u"web"},
    {{AiExploreKind::fetch}, u"fetch", u"fetches"},
    {{AiExploreKind::task}, u"task", u"tasks"},
    {{AiExploreKind::submit}, u"submit", u"submits"},
};

// Tried in this order: "Searched web " before "Searched ".
const char16_t* const verbs[] = {u"Searched web ", u"Fetched page ", u"Browsed ",          u"Read ",
                                 u"Grepped ",      u"Globbed ",      u"Semantic search ", u"Searched "};

// A missing status becomes an empty string, which isTaskRunning takes as running.
QString lowerStatus(const AiExploreActivity& task)
{
    return task.taskStatus.value_or(QString()).toLower();
}

// Expects a status already in lower case, as lowerStatus returns it; so does isCancelled.
bool isCompleted(const QString& status)
{
    return status == u"done" || status == u"completed" || status == u"complete" || status == u"success";
}

bool isCancelled(const QString& status)
{
    return status == u"cancelled" || status == u"canceled";
}

} // namespace

QString AiExploreGroupDisplay::headerLabel(const QList<AiExploreActivity>& members, bool streaming)
{
    QStringList parts;
    for (const Count& count : counts) {
        qsizetype n = 0;
        // Members of a kind that no column lists add nothing. A group made up only of those gets
        // the header without counts.
        for (const AiExploreActivity& member : members)
            n += count.kinds.contains(member.kind) ? 1 : 0;
        if (n > 0)
            parts.append(QString::number(n) + u' ' + QString::fromUtf16(n == 1 ? count.one : count.more));
    }
    if (parts.isEmpty())
        return streaming ? QStringLiteral("Exploring\u2026") : QStringLiteral("Explored");
    return (streaming ? QStringLiteral("Exploring ") : QStringLiteral("Explored ")) + parts.join(QStringLiteral(", "));
}

AiExploreGroupDisplay::SplitLabel AiExploreGroupDisplay::splitLabel(const QString& label)
{
    for (const char16_t* verb : verbs) {
        // The prefix includes its trailing space, so a verb matches only as a whole word. The
        // space is then dropped from both halves: "Read a.cpp" gives "Read" and "a.cpp".
        const QString prefix = QString::fromUtf16(verb);
        if (label.startsWith(prefix))
            return {prefix.chopped(1), label.sliced(prefix.size())};
    }
    return {QString(), label};
}

std::optional<QString> AiExploreGroupDisplay::openTarget(const std::optional<QString>& projectFolder,
                                                         const std::optional<QString>& target)
{
    if (!projectFolder || projectFolder->isEmpty() || !target)
        return std::nullopt;
    // Normalised before the check, so the path that is tested is the same one that is returned.
    const QString path = ProjectDiskSyncHelper::normalizePath(target->trimmed());
    // The joined path serves only as a test; the caller gets the relative one.
    if (!safeJoin(*projectFolder, path))
        return std::nullopt;
    return path;
}

bool AiExploreGroupDisplay::isTaskRunning(const AiExploreActivity& task)
{
    const QString status = lowerStatus(task);
    return status.isEmpty() || status == u"running" || status == u"in_progress";
}

// Both the feed and the group must still be streaming, and one running task is then enough. An
// empty task list gives false.
bool AiExploreGroupDisplay::showsWaitingForSubagent(const QList<AiExploreActivity>& tasks, bool feedStreaming,
                                                    bool groupStreaming)
{
    if (!feedStreaming || !groupStreaming)
        return false;
    for (const AiExploreActivity& task : tasks)
        if (isTaskRunning(task))
            return true;
    return false;
}

AiExploreGroupDisplay::TaskAccent AiExploreGroupDisplay::taskAccent(const AiExploreActivity& task)
{
    const QString status = lowerStatus(task);
    if (isCompleted(status))
        return TaskAccent::completed;
    if (isCancelled(status))
        return TaskAccent::cancelled;
    // Takes in everything else: running, failed and unknown statuses share this accent, and
    // taskDetail tells them apart in words.
    return TaskAccent::attention;
}

QString AiExploreGroupDisplay::taskTitle(const AiExploreActivity& task)
{
    // The reader carries the task's full description as its title.
    const QString description = task.taskDescription.value_or(QString()).trimmed();
    return description.isEmpty() ? task.label.trimmed() : description;
}

QString AiExploreGroupDisplay::taskAgentLabel(const AiExploreActivity& task)
{
    const QString agent = task.taskModel.value_or(QString()).trimmed();
    return agent.isEmpty() ? QStringLiteral("Agent") : agent;
}

// The task's own detail wins over any wording derived from its status.
QString AiExploreGroupDisplay::taskDetail(const AiExploreActivity& task)
{
    const QString detail = task.taskDetail.value_or(QString()).trimmed();
    if (!detail.isEmpty())
        return detail;
    const QString status = lowerStatus(task);
    if (isCompleted(status))
        return QStringLiteral("Completed");
    if (status == u"failed" || status == u"error")
        return QStringLiteral("Failed");
    if (isCancelled(status))
        return QStringLiteral("Cancelled");
    // Also reached by a missing or unknown status, not only by the running ones.
    return QStringLiteral("Working\u2026");
}
