/*
 * Keeps the source of each chat diagram under a path built from a running number, and tells the
 * performance tab from other tabs. A caller can ask diagramTabShowing before addDiagram, so that
 * the same source need not open twice; both take the source already trimmed.
 */
#include "controller/ide_session_controller/ide_special_tabs.h"

#include "services/ai/display/chat_mermaid_preview_helper.h"
#include "services/preview/preview_performance_tab_helper.h"
#include "services/project/project_disk_sync_helper.h"

QString IdeSpecialTabs::performanceTabPath()
{
    return QLatin1String(PreviewPerformanceTabHelper::path);
}

bool IdeSpecialTabs::isPerformanceTab(const QString& path)
{
    return PreviewPerformanceTabHelper::isPerformancePath(path);
}

std::optional<QString> IdeSpecialTabs::diagramTabShowing(const QStringList& openTabs,
                                                         const QString& trimmedSource) const
{
    for (const QString& open : openTabs) {
        // The lookup needs the normalised path, but the answer is the tab's path as spelled in
        // `openTabs`.
        const auto stored = m_diagramSources.value(ProjectDiskSyncHelper::normalizePath(open));
        if (stored && stored->trimmed() == trimmedSource)
            return open;
    }
    return std::nullopt;
}

QString IdeSpecialTabs::addDiagram(const QString& trimmedSource)
{
    // Raised before use: the first diagram after construction or reset() is number 1.
    ++m_diagramCounter;
    const QString path = ChatMermaidPreviewHelper::buildPath(m_diagramCounter);
    m_diagramSources.insert(path, trimmedSource);
    return path;
}

void IdeSpecialTabs::reset()
{
    m_diagramSources.clear();
    m_diagramCounter = 0;
}
