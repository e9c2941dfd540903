#pragma once
// The explorer's expanded folders, in the order they were expanded. The list is
// published as a new copy whenever it changes, so views compare it by identity.

#include <QString>
#include <QStringList>

#include <functional>

class IdeExplorerFolders {
public:
    static constexpr const char* rootKey = "__project_root__";

    // The project root and "lib" start expanded.
    IdeExplorerFolders();

    const QStringList& expanded() const { return m_published; }
    // Collapsing a folder collapses its descendants; collapsing the root, all.
    void toggle(const QString& folder);
    // True when the folder was not expanded yet.
    bool expand(const QString& folder);
    // Only the root and `folders` stay expanded.
    void expandOnly(const QStringList& folders);
    // True when a folder above `path` had to be expanded.
    bool expandAncestors(const QString& path);
    // The folders above each path; publishes a new copy even when none was added.
    void expandAncestorsOfAll(const QStringList& paths);
    void remap(const std::function<QString(const QString& path)>& map);

private:
    void publish();

    QStringList m_expanded;
    QStringList m_published;
};
