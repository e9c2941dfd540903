#pragma once
// The explorer's tree, free of screen code: the sorted, immutable tree of a
// flat list of project-relative paths, its flattening into visible rows for a
// set of expanded folder keys, the per-folder rows that expanding a folder
// adds, and what a row stands for when the user acts on it.
//
// Nodes are shared and never change once built, so a tree can be built on a
// worker and handed to the UI thread. Rows point at nodes without owning them:
// whoever holds rows keeps the tree's root alive.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

inline const QString projectRootFolderKey = QStringLiteral("__project_root__");

struct ProjectFileNode {
    QString name;
    QString path;
    bool isFile = false;
    std::vector<std::shared_ptr<const ProjectFileNode>> children;
};
using ProjectFileNodePtr = std::shared_ptr<const ProjectFileNode>;

struct ProjectExplorerVisibleRow {
    const ProjectFileNode* node = nullptr;
    int depth = 0;
    bool isFile = false;
    QString folderKey; // empty on file rows

    QString listKey() const;
    bool operator==(const ProjectExplorerVisibleRow& other) const
    {
        return node == other.node && depth == other.depth && isFile == other.isFile && folderKey == other.folderKey;
    }
};
using ProjectExplorerRows = std::vector<ProjectExplorerVisibleRow>;

class ProjectFileTreeBuilder {
public:
    static ProjectFileNodePtr buildFromPaths(const QStringList& paths, const QString& rootName);
    // Display order of two siblings: folders first, then the pin rank of a
    // file's lower-cased name, then the lower-cased names.
    static int pinRank(const QString& lowerCaseFileName);
};

class ProjectExplorerTreeFlatten {
public:
    static ProjectExplorerRows flatten(const QSet<QString>& expanded, const ProjectFileNode& root);
    static ProjectExplorerRows subtreeRowsForFolder(int depth, const QSet<QString>& expanded, const QString& folderKey,
                                                    const ProjectFileNode& folder);
    // The key that names a folder node: its path, or its name when the path is
    // empty (the root's key is projectRootFolderKey, by depth).
    static QString folderKeyOf(const ProjectFileNode& folder, int depth);
};

struct ProjectExplorerTreeIndex {
    QHash<QString, const ProjectFileNode*> nodesByFolder;
    QHash<QString, ProjectExplorerRows> rowsByFolder;

    static ProjectExplorerTreeIndex fromTree(const ProjectFileNode& root);
};

enum class ProjectExplorerTargetKind { root, folder, file };
QString toString(ProjectExplorerTargetKind kind);

struct ProjectExplorerTarget {
    ProjectExplorerTargetKind kind = ProjectExplorerTargetKind::root;
    QString path;
    QString name;

    QString parentFolderPath() const;
    static ProjectExplorerTarget forRow(const ProjectExplorerVisibleRow& row);
    bool operator==(const ProjectExplorerTarget&) const = default;
};
