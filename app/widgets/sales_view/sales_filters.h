#pragma once
// The controls the three sales screens share: the period filter (a month, or
// for those offered it a year), the month filter, the menu button behind both,
// and the titled section card. The filters keep no selection: the screen
// passes one in and rebuilds with the one handed back.

#include "model/account/user_model.h"
#include "model/sales/sales_period.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class OrvaneOptionChip;
class QPushButton;

// An outlined button with a calendar icon that opens a menu of options; "—"
// and disabled without options. With `showLabel`, a 64-px side label stands
// to its left.
class SalesPeriodMenuButton : public QWidget {
    Q_OBJECT
public:
    SalesPeriodMenuButton(const QString& label, QStringList options, const QString& display, bool showLabel,
                          std::function<void(int index)> onSelected, QWidget* parent = nullptr);

    QPushButton* button() const { return m_button; }
    QString displayText() const;
    const QStringList& options() const { return m_options; }
    // What picking the option at `index` of the menu does.
    void pick(int index);
    // Keeps the button as wide as the widest of `texts`, so that another
    // choice does not move what stands beside it.
    void reserveWidthFor(const QStringList& texts);

private:
    void openMenu();

    QStringList m_options;
    std::function<void(int)> m_onSelected;
    QPushButton* m_button = nullptr;
};

class SalesMonthFilterWidget : public QWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(const SalesMonthSelection&)>;
    SalesMonthFilterWidget(const SalesMonthSelection& selection, const UserModel& user, OnChanged onChanged,
                           bool compact, QWidget* parent = nullptr);
    SalesPeriodMenuButton* menu() const { return m_menu; }

private:
    SalesPeriodMenuButton* m_menu = nullptr;
};

class SalesPeriodFilterWidget : public QWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(const SalesPeriodSelection&)>;
    SalesPeriodFilterWidget(const SalesPeriodSelection& selection, const UserModel& user, OnChanged onChanged,
                            bool allowYearScope, bool compact, QWidget* parent = nullptr);

    // The Month and Year chips; empty without the year choice.
    const QList<OrvaneOptionChip*>& scopeChips() const { return m_chips; }
    SalesPeriodMenuButton* menu() const;
    // What tapping the Month or the Year chip does.
    void chooseScope(SalesPeriodScope scope);

private:
    std::function<void()> m_onScope[2];
    QList<OrvaneOptionChip*> m_chips;
    SalesPeriodMenuButton* m_menu = nullptr;
    SalesMonthFilterWidget* m_monthOnly = nullptr;
};

// A titled card: the title, the subtitle under it, then the content.
class SalesSectionPanel : public QWidget {
    Q_OBJECT
public:
    SalesSectionPanel(const QString& title, const QString& subtitle, QWidget* child, QWidget* parent = nullptr);
    void setSubtitle(const QString& subtitle);
    QString subtitle() const;

private:
    class QLabel* m_subtitle = nullptr;
};
