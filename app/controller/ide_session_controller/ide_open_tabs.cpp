/*
 * Holds the ordered open tabs, the selected one, and a pending reveal and diagnostic popup that
 * are each handed out once. Edits go to m_paths and are then published as a copy for readers.
 * Removing a tab doesn't touch the selection; selectLastIf does that as a separate step
 * afterwards. The reveal and the popup are stored and consumed independently of each other.
 */
#include "controller/ide_session_controller/ide_open_tabs.h"

#include "infra/list_reorder/list_reorder_helper.h"

#include <algorithm>
#include <utility>

IdeOpenTabs::IdeOpenTabs()
{
    publish();
}

void IdeOpenTabs::publish()
{
    // A deep copy: views compare the published list by identity.
    m_published = QStringList(m_paths.cbegin(), m_paths.cend());
}

void IdeOpenTabs::append(const QString& path)
{
    m_paths.append(path);
    publish();
}

void IdeOpenTabs::remove(const QString& path)
{
    m_paths.removeOne(path);
    publish();
}

void IdeOpenTabs::removeIf(const std::function<bool(const QString& path)>& matches)
{
    m_paths.removeIf(matches);
    publish();
}

bool IdeOpenTabs::reorder(int from, int to)
{
    // A refused move publishes nothing, so views see no new list.
    if (!ListReorderHelper::reorderInPlace(m_paths, from, to))
        return false;
    publish();
    return true;
}

void IdeOpenTabs::replace(const QStringList& paths)
{
    m_paths = paths;
    publish();
}

void IdeOpenTabs::remap(const Resolve& map)
{
    for (QString& open : m_paths)
        open = map(open);
    // Mapping one open file onto another open one would leave two tabs with the same path; the
    // first stays.
    ListReorderHelper::dedupePreservingOrderInPlace(m_paths);
    if (m_selected)
        m_selected = map(*m_selected);
    publish();
}

QStringList IdeOpenTabs::resolvedPaths(const Resolve& resolve, const std::optional<QString>& preferPath) const
{
    // Works on a copy and leaves the tabs as they are. Paths that resolve to nothing are dropped,
    // and two that resolve alike give one entry, at the first one's place.
    QStringList canonical;
    for (const QString& open : std::as_const(m_paths)) {
        const QString resolved = resolve(open);
        if (!resolved.isEmpty() && !canonical.contains(resolved))
            canonical.append(resolved);
    }
    if (preferPath) {
        const QString preferred = resolve(*preferPath);
        if (!preferred.isEmpty() && !canonical.contains(preferred))
            canonical.append(preferred);
    }
    return canonical;
}

void IdeOpenTabs::selectLastIf(const QString& removed)
{
    // With nothing selected this also returns, as an empty optional equals no path.
    if (m_selected != removed)
        return;
    // `removed` must already be out of m_paths, or it could be selected again as the last tab.
    m_selected = m_paths.isEmpty() ? std::nullopt : std::optional<QString>(m_paths.last());
}

void IdeOpenTabs::setPendingReveal(const QString& path, int line, int column,
                                   const std::optional<PendingDiagnosticPopup>& popup)
{
    m_revealPath = path;
    // Positions count from 1: a line of 0 becomes 1, and one above maxRevealPosition becomes that
    // limit.
    m_revealLine = std::clamp(line, 1, maxRevealPosition);
    m_revealColumn = std::clamp(column, 1, maxRevealPosition);
    // Without a new popup, one still pending from an earlier call is kept.
    if (popup) {
        PendingDiagnosticPopup moved = *popup;
        moved.path = path;
        m_popup = moved;
    }
}

std::optional<PendingReveal> IdeOpenTabs::consumeReveal(const QString& path, const Resolve& resolve)
{
    // Only the asking path is resolved here, so setPendingReveal must be given the path in
    // resolved form. A mismatch leaves the reveal waiting for its own file.
    if (!m_revealLine || resolve(path) != m_revealPath)
        return std::nullopt;
    const PendingReveal reveal{*m_revealLine, m_revealColumn.value_or(1)};
    m_revealPath.reset();
    m_revealLine.reset();
    m_revealColumn.reset();
    return reveal;
}

std::optional<PendingDiagnosticPopup> IdeOpenTabs::consumeDiagnosticPopup(const QString& path,
                                                                          const Resolve& resolve)
{
    // Unlike the reveal, both sides are resolved, so the stored path may be in either form.
    if (!m_popup || resolve(m_popup->path) != resolve(path))
        return std::nullopt;
    return std::exchange(m_popup, std::nullopt);
}

void IdeOpenTabs::reset()
{
    m_paths.clear();
    m_selected.reset();
    m_editorTab = EditorTab::code;
    publish();
    m_revealPath.reset();
    m_revealLine.reset();
    m_revealColumn.reset();
    m_popup.reset();
}
