#pragma once
// The display parts of the sales team screen, two of them shared with the
// sales organisation screen: the team's summary card, a member's earnings
// row, a rep's row with the share drop-down, and a search hit's row.

#include "model/sales/sales_models.h"

#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

class SalesTeamSummaryPanel : public QWidget {
    Q_OBJECT
public:
    struct Amounts {
        double youEarn = 0;
        double portfolio = 0;
        double override = 0;
        double repsEarn = 0;
        double teamSpend = 0;
        double combined = 0;
    };
    SalesTeamSummaryPanel(const QString& periodLabel, const Amounts& amounts, QWidget* parent = nullptr);
    QString headingText() const;

private:
    QLabel* m_heading = nullptr;
};

class SalesTeamMemberEarningsRow : public QWidget {
    Q_OBJECT
public:
    SalesTeamMemberEarningsRow(const QString& title, const QString& subtitle, double commissionUsd, double spendUsd,
                               const std::optional<QString>& badge, QWidget* parent = nullptr);
};

// A rep of the manager's team: figures, the 1–5 % share and what the manager keeps.
class SalesRepRow : public QWidget {
    Q_OBJECT
public:
    SalesRepRow(const SalesRepModel& rep, bool busy, std::function<void(int percent)> onPercent,
                QWidget* parent = nullptr);
    QComboBox* shareChoice() const { return m_share; }
    QString keepText() const;
    QString figuresText() const;
    // What choosing `percent` in the drop-down does.
    void choose(int percent);

private:
    QComboBox* m_share = nullptr;
    QLabel* m_keep = nullptr;
    QLabel* m_figures = nullptr;
    std::function<void(int)> m_onPercent;
};

// One user found by e-mail: the name over the address and role, and at the
// right either a grey status or a text button.
class SalesSearchHitRow : public QWidget {
    Q_OBJECT
public:
    // `status` set: the grey text; else a button `actionLabel` running `onAction`.
    SalesSearchHitRow(const SalesUserSearchHit& hit, const std::optional<QString>& status, const QString& actionLabel,
                      std::function<void()> onAction, QWidget* parent = nullptr);
    QString statusText() const;
    QPushButton* actionButton() const { return m_action; }

private:
    QLabel* m_status = nullptr;
    QPushButton* m_action = nullptr;
};

// The search row of both screens: an e-mail field and the "Search" button,
// which shows a spinner and is disabled while a search runs.
class SalesEmailSearchRow : public QWidget {
    Q_OBJECT
public:
    explicit SalesEmailSearchRow(std::function<void()> onSearch, QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);
    void setSearching(bool searching);
    QPushButton* searchButton() const { return m_button; }
    void submit();

private:
    class OrvaneTextField* m_field = nullptr;
    QPushButton* m_button = nullptr;
    std::function<void()> m_onSearch;
};
