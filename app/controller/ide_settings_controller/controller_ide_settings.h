#pragma once
// The IDE settings. Stand-in until the IDE settings issue lands: loading from
// the server completes at once, and the zone order and the bottom panel
// height are kept in memory only (nothing is written to the user document).

#include "model/ide/ide_layout_zone_id.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

class ControllerIdeSettings : public QObject {
    Q_OBJECT
public:
    static constexpr double minBottomPanelHeight = 120.0;
    static constexpr double maxBottomPanelHeight = 1200.0;
    static constexpr double defaultBottomPanelHeight = 200.0;

    ControllerIdeSettings() = default;

    QCoro::Task<void> hydrateFromServer();

    // Every zone once: repeats keep their first position, missing zones are
    // appended in the default order (explorer, editor, ai).
    static QList<IdeLayoutZoneId> normalizedOrder(const QList<IdeLayoutZoneId>& order);
    QList<IdeLayoutZoneId> layoutOrder() const { return m_layoutOrder; }
    bool explorerOnLeft() const;
    bool aiPanelOnLeft() const;
    void setLayoutOrder(const QList<IdeLayoutZoneId>& order);
    void setExplorerOnLeft(bool onLeft);
    void setAiPanelOnLeft(bool onLeft);

    double bottomPanelHeight() const { return m_bottomPanelHeight; }
    void setBottomPanelHeight(double height);
    static double clampBottomPanelHeight(double height, double availableHeight);

Q_SIGNALS:
    void changed();

private:
    void moveSidePanel(IdeLayoutZoneId panel, bool onLeft);

    QList<IdeLayoutZoneId> m_layoutOrder{IdeLayoutZoneId::explorer, IdeLayoutZoneId::editor, IdeLayoutZoneId::ai};
    double m_bottomPanelHeight = defaultBottomPanelHeight;
};
