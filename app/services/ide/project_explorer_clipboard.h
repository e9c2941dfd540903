#pragma once
// The explorer's own clipboard (not the system clipboard): the entry last cut
// or copied in the explorer. The application keeps one, tied to no project,
// and hands it to every explorer. Cut and Copy overwrite it; a successful paste after Cut empties it;
// nothing else clears it.

#include "model/ide/project_explorer_tree.h"

#include <QString>

#include <optional>

class ProjectExplorerClipboard {
public:
    void copy(ProjectExplorerTargetKind kind, const QString& path) { set(kind, path, false); }
    void cut(ProjectExplorerTargetKind kind, const QString& path) { set(kind, path, true); }
    void clear()
    {
        m_path.reset();
        m_kind.reset();
        m_isCut = false;
    }

    bool hasContent() const { return m_path && !m_path->isEmpty(); }
    const std::optional<QString>& path() const { return m_path; }
    const std::optional<ProjectExplorerTargetKind>& kind() const { return m_kind; }
    bool isCut() const { return m_isCut; }

private:
    void set(ProjectExplorerTargetKind kind, const QString& path, bool isCut)
    {
        m_path = path;
        m_kind = kind;
        m_isCut = isCut;
    }

    std::optional<QString> m_path;
    std::optional<ProjectExplorerTargetKind> m_kind;
    bool m_isCut = false;
};
