/*
 * Changes the panels' collapsed state and their remembered widths independently: expanding the
 * assistant's panel leaves its stored width alone.
 */
#include "controller/ide_session_controller/ide_panels.h"

bool IdePanels::expandAiPanel()
{
    if (!m_aiPanelCollapsed)
        return false;
    m_aiPanelCollapsed = false;
    return true;
}

void IdePanels::storePreCollapseExplorerWidth(double width)
{
    // NaN fails this comparison too, so the last usable width survives.
    if (width > 0)
        m_preCollapseExplorerWidth = width;
}

void IdePanels::storePreCollapseAiPanelWidth(double width)
{
    if (width > 0)
        m_preCollapseAiPanelWidth = width;
}

void IdePanels::reset()
{
    m_explorerCollapsed = false;
    m_aiPanelCollapsed = false;
    m_preCollapseExplorerWidth.reset();
    m_preCollapseAiPanelWidth.reset();
}
