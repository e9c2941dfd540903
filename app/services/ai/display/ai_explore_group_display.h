#pragma once
// What the explore and task groups of the work log say: the counting header
// of a group of reads and searches, the verb of each line, the path a line
// opens, and each sub-agent task's colour, title, agent and detail. Pure
// functions but for openTarget, which looks at the project folder on disk.

#include "model/ai/ai_activity_item.h"

#include <QList>
#include <QString>

#include <optional>

class AiExploreGroupDisplay {
public:
    struct SplitLabel {
        QString verb; // empty when the label starts with no known verb
        QString rest;
    };

    // "Explored 2 files, 1 search" / "Exploring 3 web"; "Exploring…" or
    // "Explored" when nothing countable is in the group.
    static QString headerLabel(const QList<AiExploreActivity>& members, bool streaming);
    // The first known verb the label begins with, and the rest.
    static SplitLabel splitLabel(const QString& label);
    // The project-relative path a line opens: the model's target normalised,
    // and only when it stays inside the project folder (no absolute path, no
    // "..", no link out of the folder). None without a folder or a target.
    static std::optional<QString> openTarget(const std::optional<QString>& projectFolder,
                                             const std::optional<QString>& target);

    enum class TaskAccent { completed, cancelled, attention };
    // Running: "running", "in_progress" or no status, in any letter case.
    static bool isTaskRunning(const AiExploreActivity& task);
    static bool showsWaitingForSubagent(const QList<AiExploreActivity>& tasks, bool feedStreaming,
                                        bool groupStreaming);
    static TaskAccent taskAccent(const AiExploreActivity& task);
    static QString taskTitle(const AiExploreActivity& task);
    static QString taskAgentLabel(const AiExploreActivity& task);
    static QString taskDetail(const AiExploreActivity& task);
};
