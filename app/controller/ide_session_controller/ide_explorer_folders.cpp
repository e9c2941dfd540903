/*
 * Tracks the expanded folders as a flat list of paths, with the root as a special key. Changes go
 * to the working list m_expanded, and publish then copies it into m_published, the only list
 * readers get. A method that edits m_expanded without publishing would leave views on the old
 * state.
 */
#include "controller/ide_session_controller/ide_explorer_folders.h"

#include "infra/list_reorder/list_reorder_helper.h"

IdeExplorerFolders::IdeExplorerFolders() : m_expanded{QLatin1String(rootKey), QStringLiteral("lib")}
{
    publish();
}

void IdeExplorerFolders::publish()
{
    // Built from iterators because plain assignment would share m_expanded's storage instead of
    // making a new list.
    m_published = QStringList(m_expanded.cbegin(), m_expanded.cend());
}

void IdeExplorerFolders::toggle(const QString& folder)
{
    if (!m_expanded.contains(folder)) {
        m_expanded.append(folder);
    } else if (folder == QLatin1String(rootKey)) {
        m_expanded.clear();
    } else {
        m_expanded.removeAll(folder);
        // The slash keeps siblings apart: collapsing `lib` removes `lib/a` but not `library`.
        const QString below = folder + QLatin1Char('/');
        m_expanded.removeIf([&](const QString& entry) { return entry.startsWith(below); });
    }
    publish();
}

bool IdeExplorerFolders::expand(const QString& folder)
{
    if (m_expanded.contains(folder))
        return false;
    m_expanded.append(folder);
    publish();
    return true;
}

void IdeExplorerFolders::expandOnly(const QStringList& folders)
{
    m_expanded = {QLatin1String(rootKey)};
    for (const QString& folder : folders)
        if (!m_expanded.contains(folder))
            m_expanded.append(folder);
    publish();
}

bool IdeExplorerFolders::expandAncestors(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    bool added = false;
    // For `lib/a/b.dart` this expands `lib` and `lib/a`. The path itself is left out, and one
    // without a slash adds nothing.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString folder = parts.mid(0, i).join(QLatin1Char('/'));
        if (!m_expanded.contains(folder)) {
            m_expanded.append(folder);
            added = true;
        }
    }
    if (added)
        publish();
    return added;
}

void IdeExplorerFolders::expandAncestorsOfAll(const QStringList& paths)
{
    for (const QString& path : paths)
        expandAncestors(path);
    publish();
}

void IdeExplorerFolders::remap(const std::function<QString(const QString& path)>& map)
{
    for (QString& entry : m_expanded)
        entry = map(entry);
    // Two folders may map to the same path; the earlier entry keeps its place.
    ListReorderHelper::dedupePreservingOrderInPlace(m_expanded);
    publish();
}
