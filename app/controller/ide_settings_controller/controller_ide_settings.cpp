#include "controller/ide_settings_controller/controller_ide_settings.h"

#include <QtGlobal>

#include <cmath>

QCoro::Task<void> ControllerIdeSettings::hydrateFromServer()
{
    co_return;
}

QList<IdeLayoutZoneId> ControllerIdeSettings::normalizedOrder(const QList<IdeLayoutZoneId>& order)
{
    QList<IdeLayoutZoneId> out;
    for (IdeLayoutZoneId zone : order) {
        if (!out.contains(zone))
            out.append(zone);
    }
    for (IdeLayoutZoneId zone : {IdeLayoutZoneId::explorer, IdeLayoutZoneId::editor, IdeLayoutZoneId::ai}) {
        if (!out.contains(zone))
            out.append(zone);
    }
    return out;
}

bool ControllerIdeSettings::explorerOnLeft() const
{
    return m_layoutOrder.indexOf(IdeLayoutZoneId::explorer) < m_layoutOrder.indexOf(IdeLayoutZoneId::editor);
}

bool ControllerIdeSettings::aiPanelOnLeft() const
{
    return m_layoutOrder.indexOf(IdeLayoutZoneId::ai) < m_layoutOrder.indexOf(IdeLayoutZoneId::editor);
}

void ControllerIdeSettings::setLayoutOrder(const QList<IdeLayoutZoneId>& order)
{
    const QList<IdeLayoutZoneId> next = normalizedOrder(order);
    if (next == m_layoutOrder)
        return;
    m_layoutOrder = next;
    Q_EMIT changed();
}

void ControllerIdeSettings::moveSidePanel(IdeLayoutZoneId panel, bool onLeft)
{
    // The side panels in their order; the editor always ends up between them.
    QList<IdeLayoutZoneId> sides;
    for (IdeLayoutZoneId zone : m_layoutOrder) {
        if (zone != IdeLayoutZoneId::editor)
            sides.append(zone);
    }
    if (onLeft ? sides.first() == panel : sides.last() == panel) {
        // Already there; an order with the editor at one end still gets the
        // editor moved to the middle below.
    } else {
        sides.removeOne(panel);
        if (onLeft)
            sides.prepend(panel);
        else
            sides.append(panel);
    }
    setLayoutOrder({sides[0], IdeLayoutZoneId::editor, sides[1]});
}

void ControllerIdeSettings::setExplorerOnLeft(bool onLeft)
{
    moveSidePanel(IdeLayoutZoneId::explorer, onLeft);
}

void ControllerIdeSettings::setAiPanelOnLeft(bool onLeft)
{
    moveSidePanel(IdeLayoutZoneId::ai, onLeft);
}

void ControllerIdeSettings::setBottomPanelHeight(double height)
{
    const double clamped = qBound(minBottomPanelHeight, height, maxBottomPanelHeight);
    if (std::abs(clamped - m_bottomPanelHeight) < 0.5)
        return;
    m_bottomPanelHeight = clamped;
    Q_EMIT changed();
}

double ControllerIdeSettings::clampBottomPanelHeight(double height, double availableHeight)
{
    // The window's minimum height keeps the upper bound above the lower one;
    // a smaller view still gets the lower bound rather than an inverted range.
    const double upper = qMax(minBottomPanelHeight, availableHeight * 0.55);
    return qBound(minBottomPanelHeight, height, upper);
}
