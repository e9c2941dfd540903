#pragma once
// The rows of the composer's "/" and "@" menus. For "/": recent picks,
// pinned projects, the three project scopes, pages, files, folders, other
// projects (with their files when expanded) and the four prompt commands.
// For "@": recent picks, then the open project's files as "@" aliases and the
// other projects with theirs. Rows pass the query filter, rows naming the
// same thing merge into the one of the strongest category (at the place of
// the first), and the list is cut at 48 rows (72 for a non-empty "@" query,
// 96 for an "@" query with a ":").
//
// Stateless: every input comes from the caller (the recent picks too), and
// nothing reads the disk.

#include "model/project/project_model.h"
#include "services/ai/composer/ai_composer_context_history.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

struct AiComposerSlashCatalogInputs {
    std::optional<QString> currentProjectId;
    std::optional<QString> currentProjectName;
    QStringList openTabPaths;
    // The user's other projects the menu knows of.
    QList<ProjectModel> projects;
    QStringList pinnedProjectIds;
    // The open project's file paths (absolute or project-relative).
    QStringList projectPaths;
    std::optional<QString> projectRoot;
    std::optional<QString> projectTypeId;
    QString query;
    std::optional<QString> activeFilePath;
    // "/" or "@".
    QString trigger = QStringLiteral("/");
    // Project id to that project's relative file paths.
    QHash<QString, QStringList> otherProjectPaths;
    QSet<QString> expandedOtherProjectIds;
    QList<AiComposerContextHistoryEntry> recentEntries;
};

namespace AiComposerSlashCatalog {
// A lower value wins when two rows merge.
int mergePriority(AiComposerSlashCategory category);
// 48, 72 or 96 (see above).
int rowLimit(const QString& trigger, const QString& query);
QList<AiComposerSlashItem> build(const AiComposerSlashCatalogInputs& inputs);
} // namespace AiComposerSlashCatalog
