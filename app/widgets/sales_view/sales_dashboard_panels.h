#pragma once
// The sales dashboard's panels: the overview card (the earnings hero, the
// period filter, the four figure tiles and the commission chart), the figure
// strip with its tiles, the change badge and line, and the shortcuts card.

#include "infra/theme_helper/palette_color.h"
#include "model/sales/sales_period.h"

#include <QDateTime>

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

// One tile of the figure strip.
struct SalesKpiItem {
    QString label;
    QString value;
    QString icon;
    QString caption;
    std::optional<SalesPeriodDelta> delta;
    std::function<void()> onTap; // empty: none
    std::optional<QString> hint;
};

// What a change badge and line show.
struct SalesDeltaLook {
    QString badgeText; // "New", "+12%", "0%"
    QString lineText;  // "New this period", "+12%", "Flat"
    QString icon;
    PaletteColor color;
};
SalesDeltaLook salesDeltaLook(const SalesPeriodDelta& delta);

class SalesKpiStripWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int oneRowWidth = 640;
    static constexpr int twoColumnWidth = 420;
    explicit SalesKpiStripWidget(QList<SalesKpiItem> items, QWidget* parent = nullptr);
    // Tiles per row at a width.
    static int columnsFor(int width, int count);
    int columns() const { return m_columns; }
    const QList<QWidget*>& tiles() const { return m_tiles; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(int width);
    QList<QWidget*> m_tiles;
    int m_columns = 0;
};

struct SalesOverviewInputs {
    QString periodLabel;
    double estimatedEarnings = 0;
    double qualifyingSpend = 0;
    qint64 referralsCount = 0;
    std::function<void()> openReferrals;
    QList<double> seriesAmounts;
    QList<QDateTime> seriesDates;
    bool dailyBreakdown = false;
    QString rateLabel;
    std::optional<double> teamOverride;
    bool yearScope = false;
    QWidget* periodFilter = nullptr;
    SalesPeriodDelta commissionDelta;
    SalesPeriodDelta spendDelta;
};

class SalesOverviewPanelWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int sideFilterWidth = 720;
    explicit SalesOverviewPanelWidget(SalesOverviewInputs inputs, QWidget* parent = nullptr);

    static QList<SalesKpiItem> tilesFor(const SalesOverviewInputs& inputs);
    static QString chartSubtitle(const SalesOverviewInputs& inputs);
    // The hero's line under the amount: the change line or the period label.
    QString heroLine() const;
    bool filterBesideHero() const { return m_besideHero; }
    SalesKpiStripWidget* strip() const { return m_strip; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(int width);
    QWidget* m_hero = nullptr;
    QWidget* m_filter = nullptr;
    QWidget* m_top = nullptr;
    QLabel* m_heroLine = nullptr;
    SalesKpiStripWidget* m_strip = nullptr;
    bool m_besideHero = true;
    bool m_arranged = false;
};

struct SalesNavShortcutItem {
    QString title;
    QString subtitle;
    QString icon;
    std::function<void()> onTap;
};

class SalesNavShortcutsWidget : public QWidget {
    Q_OBJECT
public:
    explicit SalesNavShortcutsWidget(const QList<SalesNavShortcutItem>& items, QWidget* parent = nullptr);
    const QList<QWidget*>& rows() const { return m_rows; }

private:
    QList<QWidget*> m_rows;
};
