#pragma once
// The referral panel of the sales dashboard: the user's code, whether it is
// still valid, the most useful next step as a headline, and the buttons that
// copy the code, issue a new one and show the referred users; and the
// referral list dialog. Display parts: the actions belong to the dashboard.

#include "model/sales/sales_models.h"
#include "services/sales/sales_insights_helper.h"

#include <QDateTime>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

struct SalesReferralPanelInputs {
    QString code;                      // trimmed; empty when the user has none
    std::optional<QDateTime> expiry;
    bool rotating = false;
    std::function<void()> copy;        // empty: none (no code)
    std::function<void()> rotate;      // empty: none (while rotating)
    std::optional<SalesInsightModel> primary;
    std::optional<SalesInsightModel> secondary;
    std::function<void()> openList;    // empty: none (no secondary insight)
};

class SalesReferralPanelWidget : public QWidget {
    Q_OBJECT
public:
    SalesReferralPanelWidget(SalesReferralPanelInputs inputs, QWidget* parent = nullptr);

    // An expiry that is not after `now` (exactly now included).
    static bool isExpired(const std::optional<QDateTime>& expiry, const QDateTime& now);

    bool expired() const { return m_expired; }
    QString headlineTitle() const;
    QString codeText() const;
    QString validityText() const; // empty without an expiry
    bool showsFollowUpBanner() const { return m_banner != nullptr; }
    // The filled button ("Issue new code", "Rotate" or "Copy code").
    QPushButton* filledButton() const { return m_filled; }
    // The "Rotate" text button beside "Copy code"; none when a new code is needed.
    QPushButton* rotateTextButton() const { return m_rotateText; }
    QPushButton* viewReferralsButton() const { return m_viewReferrals; }
    QPushButton* bannerButton() const { return m_bannerButton; }
    QWidget* codeBox() const { return m_codeBox; }

private:
    bool m_expired = false;
    QLabel* m_title = nullptr;
    QLabel* m_code = nullptr;
    QLabel* m_validity = nullptr;
    QWidget* m_codeBox = nullptr;
    QWidget* m_banner = nullptr;
    QPushButton* m_bannerButton = nullptr;
    QPushButton* m_filled = nullptr;
    QPushButton* m_rotateText = nullptr;
    QPushButton* m_viewReferrals = nullptr;
};

// The initials of a member's avatar: "?" for no name, the first letter of one
// word, the first letters of the first two words; upper case.
QString salesMemberInitials(const QString& displayName);

// The dialog's body: the members in the order given, or the empty text.
class SalesPortfolioMemberList : public QWidget {
    Q_OBJECT
public:
    explicit SalesPortfolioMemberList(const QList<SalesPortfolioMemberModel>& members, QWidget* parent = nullptr);
};

// Opens the referral list over `context`; completes when it closes.
QCoro::Task<void> showSalesReferralsListDialog(QWidget* context, QList<SalesPortfolioMemberModel> members);
