/*
 * Turns a flat list of project paths into a sorted, shared tree, then into the rows an explorer
 * list shows. Building runs in two passes: buildFromPaths() grows a mutable tree with a name
 * lookup per folder, and toImmutable() sorts it while moving it into shared nodes. Flattening
 * walks that tree depth first and descends into folders whose key is in the expanded set.
 * folderKeyOf() supplies the keys for rows, the expanded set and the index, so they have to agree
 * on it. Rows and index entries hold raw node pointers, so the root must outlive them.
 */
#include "model/ide/project_explorer_tree.h"

#include <algorithm>

namespace {

// Each node owns its children through `order`; the pointers in `byName` stay valid when that
// vector grows, because the nodes themselves live on the heap.
struct MutableNode {
    QString name;
    QString path;
    bool isFile = false;
    // Insertion order is kept in `order`; `byName` finds a child exactly.
    std::vector<std::unique_ptr<MutableNode>> order;
    QHash<QString, MutableNode*> byName;

    MutableNode* child(const QString& segment) const { return byName.value(segment, nullptr); }
    // Does not look for an existing child: callers try child() first, since a second add() of the
    // same name would leave two nodes in `order` and only the newer one in `byName`.
    MutableNode* add(const QString& segment, bool file, const QString& childPath)
    {
        auto node = std::make_unique<MutableNode>();
        node->name = segment;
        node->path = childPath;
        node->isFile = file;
        MutableNode* raw = node.get();
        order.push_back(std::move(node));
        byName.insert(segment, raw);
        return raw;
    }
};

struct SortKey {
    bool isFile;
    int rank;
    QString lowerName;
};

// The rank counts between two files only, so folders sort purely by name. For example,
// package.json (12) comes before a.txt (100), although "a.txt" is the smaller name.
bool sortsBefore(const SortKey& a, const SortKey& b)
{
    if (a.isFile != b.isFile)
        return !a.isFile;
    if (a.isFile && a.rank != b.rank)
        return a.rank < b.rank;
    return a.lowerName < b.lowerName; // QString compares UTF-16 code units
}

// Consumes the node: its name and path are moved out and its children released, so a mutable tree
// can be converted just once.
ProjectFileNodePtr toImmutable(MutableNode& node)
{
    auto out = std::make_shared<ProjectFileNode>();
    out->name = std::move(node.name);
    out->path = std::move(node.path);
    out->isFile = node.isFile;
    if (!node.order.empty()) {
        std::vector<std::pair<SortKey, MutableNode*>> keyed;
        keyed.reserve(node.order.size());
        for (const auto& child : node.order) {
            // The sort key takes its own lower-cased copy, because the recursive call below moves
            // the child's name away.
            const QString lower = child->name.toLower();
            const int rank = child->isFile ? ProjectFileTreeBuilder::pinRank(lower) : 0;
            keyed.push_back({SortKey{child->isFile, rank, lower}, child.get()});
        }
        // Stable, so siblings whose names differ only in case keep the order in which the paths
        // first named them.
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return sortsBefore(a.first, b.first); });
        out->children.reserve(keyed.size());
        for (auto& [key, child] : keyed)
            out->children.push_back(toImmutable(*child));
        // Frees the converted mutable children now instead of holding both trees in full until the
        // root is done.
        node.order.clear();
        node.byName.clear();
    }
    return out;
}

// Adds a node's row before those of its children. A collapsed folder ends the walk there, so
// expanded folders beneath it stay hidden while their keys remain in the set.
void appendRows(const ProjectFileNode& node, int depth, const QSet<QString>& expanded, ProjectExplorerRows& out)
{
    if (node.isFile) {
        out.push_back({&node, depth, true, QString()});
        return;
    }
    const QString key = ProjectExplorerTreeFlatten::folderKeyOf(node, depth);
    out.push_back({&node, depth, false, key});
    if (!expanded.contains(key))
        return;
    for (const auto& child : node.children)
        appendRows(*child, depth + 1, expanded, out);
}

void indexFolder(const ProjectFileNode& folder, int depth, const QString& key, ProjectExplorerTreeIndex& index)
{
    index.nodesByFolder.insert(key, &folder);
    // With just this folder's own key in the set, the rows are its direct children, with nested
    // folders collapsed.
    index.rowsByFolder.insert(key, ProjectExplorerTreeFlatten::subtreeRowsForFolder(depth, QSet<QString>{key}, key, folder));
    for (const auto& child : folder.children) {
        if (!child->isFile)
            indexFolder(*child, depth + 1, ProjectExplorerTreeFlatten::folderKeyOf(*child, depth + 1), index);
    }
}

} // namespace

// The prefix keeps a file and a folder with the same text apart in one list.
QString ProjectExplorerVisibleRow::listKey() const
{
    if (isFile)
        return QStringLiteral("f:") + (node ? node->path : QString());
    return QStringLiteral("d:") + folderKey;
}

// Expects a name that is already lower-cased. Lower ranks come first, equal ranks fall back to the
// name, and 100 puts unlisted files after the pinned ones.
int ProjectFileTreeBuilder::pinRank(const QString& lower)
{
    static const QHash<QString, int> ranks{
        {QStringLiteral("pubspec.yaml"), 10},
        {QStringLiteral("pubspec.lock"), 11},
        {QStringLiteral("package.json"), 12},
        {QStringLiteral("package-lock.json"), 13},
        {QStringLiteral("pnpm-lock.yaml"), 13},
        {QStringLiteral("yarn.lock"), 13},
        {QStringLiteral("readme.md"), 14},
        {QStringLiteral("license"), 15},
        {QStringLiteral("license.md"), 15},
        {QStringLiteral("changelog.md"), 16},
        {QStringLiteral("analysis_options.yaml"), 17},
        {QStringLiteral("devtools_options.yaml"), 18},
        {QStringLiteral("l10n.yaml"), 18},
        {QStringLiteral("dart_test.yaml"), 18},
    };
    return ranks.value(lower, 100);
}

ProjectFileNodePtr ProjectFileTreeBuilder::buildFromPaths(const QStringList& paths, const QString& rootName)
{
    MutableNode root;
    root.name = rootName;
    for (const QString& raw : paths) {
        QString text = raw.trimmed();
        text.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (text.isEmpty())
            continue;
        // Must be read before the slashes are cut: "lib/" names a folder, "lib" a file. A lone "/"
        // survives the cut but has no segment, so it adds nothing.
        const bool namesFolder = text.endsWith(QLatin1Char('/'));
        while (text.size() > 1 && text.endsWith(QLatin1Char('/')))
            text.chop(1);
        // Segments are looked up through views of `text`; only a new node
        // copies its name and path out of it.
        MutableNode* current = &root;
        const qsizetype length = text.size();
        // A folder's path is its segments joined by single slashes.
        const bool plain = !text.startsWith(QLatin1Char('/')) && !text.contains(QLatin1String("//"));
        // Takes the end offset of a segment. For "a//b/c.txt", the folder ending at offset 4 is
        // cut as "a//b" and rejoined as "a/b".
        const auto folderPath = [&text, plain](qsizetype end) {
            return plain ? text.left(end) : text.left(end).split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
        };
        qsizetype start = 0;
        while (start < length) {
            qsizetype end = text.indexOf(QLatin1Char('/'), start);
            if (end < 0)
                end = length;
            if (end == start) {
                ++start;
                continue;
            }
            // This borrows the characters of `text` without copying, so it may serve for lookups
            // but must not be stored beyond this pass of the loop.
            const QString segment = QString::fromRawData(text.constData() + start, end - start);
            qsizetype next = end;
            while (next < length && text.at(next) == QLatin1Char('/'))
                ++next;
            const bool isFile = next >= length && !namesFolder;
            MutableNode* child = current->child(segment);
            if (!child) {
                // Builds the name from the characters to force a real copy; storing `segment`
                // itself would leave the node pointing into `text` after it is gone.
                child = current->add(QString(segment.constData(), segment.size()), isFile, isFile ? text : folderPath(end));
            } else if (!isFile && child->isFile) {
                // A name first seen as a file becomes a folder once a longer path runs through it,
                // as with "a" followed by "a/b". In the opposite order the folder simply stays a
                // folder.
                child->isFile = false;
                child->path = folderPath(end);
            }
            current = child;
            start = next;
        }
    }
    return toImmutable(root);
}

QString ProjectExplorerTreeFlatten::folderKeyOf(const ProjectFileNode& folder, int depth)
{
    if (depth == 0)
        return projectRootFolderKey;
    return folder.path.isEmpty() ? folder.name : folder.path;
}

ProjectExplorerRows ProjectExplorerTreeFlatten::flatten(const QSet<QString>& expanded, const ProjectFileNode& root)
{
    ProjectExplorerRows rows;
    appendRows(root, 0, expanded, rows);
    return rows;
}

// Leaves out the folder's own row, and gives no rows unless folderKey itself is in the expanded
// set. `depth` is the folder's depth; its children get one more.
ProjectExplorerRows ProjectExplorerTreeFlatten::subtreeRowsForFolder(int depth, const QSet<QString>& expanded,
                                                                   const QString& folderKey, const ProjectFileNode& folder)
{
    ProjectExplorerRows rows;
    if (!expanded.contains(folderKey))
        return rows;
    for (const auto& child : folder.children)
        appendRows(*child, depth + 1, expanded, rows);
    return rows;
}

ProjectExplorerTreeIndex ProjectExplorerTreeIndex::fromTree(const ProjectFileNode& root)
{
    ProjectExplorerTreeIndex index;
    indexFolder(root, 0, projectRootFolderKey, index);
    return index;
}

QString toString(ProjectExplorerTargetKind kind)
{
    switch (kind) {
    case ProjectExplorerTargetKind::root:
        return QStringLiteral("ProjectExplorerTargetKind.root");
    case ProjectExplorerTargetKind::folder:
        return QStringLiteral("ProjectExplorerTargetKind.folder");
    case ProjectExplorerTargetKind::file:
        return QStringLiteral("ProjectExplorerTargetKind.file");
    }
    return {};
}

// The folder in which an action on this target takes place: "lib/src/a.dart" gives "lib/src", and
// "a.dart" gives empty, as the root does.
QString ProjectExplorerTarget::parentFolderPath() const
{
    switch (kind) {
    case ProjectExplorerTargetKind::root:
        return {};
    case ProjectExplorerTargetKind::folder:
        return path;
    case ProjectExplorerTargetKind::file: {
        QString normalized = path;
        normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const qsizetype slash = normalized.lastIndexOf(QLatin1Char('/'));
        return slash < 0 ? QString() : normalized.left(slash);
    }
    }
    return {};
}

ProjectExplorerTarget ProjectExplorerTarget::forRow(const ProjectExplorerVisibleRow& row)
{
    // Depth is tested first because the root row is also a folder row. Its target path is the root
    // key, not a real path, which is why parentFolderPath() answers empty for it. The row's node
    // must not be null.
    if (row.depth == 0)
        return {ProjectExplorerTargetKind::root, projectRootFolderKey, row.node->name};
    if (row.isFile)
        return {ProjectExplorerTargetKind::file, row.node->path, row.node->name};
    return {ProjectExplorerTargetKind::folder, row.folderKey, row.node->name};
}
