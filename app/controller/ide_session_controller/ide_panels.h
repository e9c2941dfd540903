#pragma once
// The editor screen's side panels: whether the explorer and the assistant's
// panel are collapsed, and the widths they had before collapsing.

#include <optional>

class IdePanels {
public:
    bool explorerCollapsed() const { return m_explorerCollapsed; }
    bool aiPanelCollapsed() const { return m_aiPanelCollapsed; }
    std::optional<double> preCollapseExplorerWidth() const { return m_preCollapseExplorerWidth; }
    std::optional<double> preCollapseAiPanelWidth() const { return m_preCollapseAiPanelWidth; }

    void toggleExplorer() { m_explorerCollapsed = !m_explorerCollapsed; }
    void toggleAiPanel() { m_aiPanelCollapsed = !m_aiPanelCollapsed; }
    void expandExplorer() { m_explorerCollapsed = false; }
    // True when it was collapsed.
    bool expandAiPanel();
    // A width above 0 is kept; any other is ignored.
    void storePreCollapseExplorerWidth(double width);
    void storePreCollapseAiPanelWidth(double width);

    void reset();

private:
    bool m_explorerCollapsed = false;
    bool m_aiPanelCollapsed = false;
    std::optional<double> m_preCollapseExplorerWidth;
    std::optional<double> m_preCollapseAiPanelWidth;
};
