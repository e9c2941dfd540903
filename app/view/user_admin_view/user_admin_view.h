#pragma once
// The administrators' user directory ("/UserAdminView"): search, the key
// filter and one row per account, from which an administrator bans or unbans
// it, changes its token balance or assigns its personal agent key. Others see
// "Not allowed"; a banned administrator sees the banned-account screen. The
// search starts empty each time the screen opens, and so does the kept query.

#include "widgets/sales_view/sales_screen_support.h"

#include <QPointer>
#include <QWidget>

#include <memory>

#include <QCoro/QCoroTask>

#include <functional>

class BackDestinationSource;
class ControllerUserAdmin;
class OrvaneSearchTextField;
class QLabel;
class QPushButton;
class SalesSignedInUser;
class UserAdminUserTileWidget;
class UserModel;

class UserAdminView : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxContentWidth = 1040;

    // What the screen asks of the rest of the program. Each does nothing by
    // default (the screenshot views and tests override what they use).
    class Neighbours {
    public:
        virtual ~Neighbours() = default;
        // Leaves `screen`, the directory.
        virtual void back(QWidget* screen) { (void)screen; }
        // The page shown in place of the screen to a banned account; none for no page.
        virtual QWidget* bannedPage() { return nullptr; }
        // Asks whether to go on; true to go on.
        virtual QCoro::Task<bool> confirm(QWidget* context, QString title, QString message, QString confirmLabel,
                                          bool destructive);
        virtual QCoro::Task<void> openTokens(QWidget* context, UserModel user);
        virtual QCoro::Task<void> openKey(QWidget* context, UserModel user);
    };

    static UserAdminView* create();
    UserAdminView(ControllerUserAdmin& controller, SalesSignedInUser& account, BackDestinationSource& backSource,
                  std::shared_ptr<Neighbours> neighbours, QWidget* parent = nullptr);

    // "not-allowed", "banned" or "directory".
    QString state() const { return m_state; }
    // The count at the top right, the three chips' texts, and what the list shows
    // ("spinner", "error", "rows" or "empty") with the empty state's title.
    QString countLabel() const;
    QStringList chipTexts() const;
    QString listState() const { return m_listState; }
    QString emptyTitle() const { return m_emptyTitle; }
    QList<UserAdminUserTileWidget*> tiles() const;
    OrvaneSearchTextField* searchField() const { return m_search; }
    QPushButton* reloadButton() const { return m_reload; }

    QCoro::Task<void> confirmBan(UserModel user);
    void rebuild();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<ControllerUserAdmin> m_controller;
    QPointer<SalesSignedInUser> m_account;
    std::shared_ptr<Neighbours> m_neighbours;
    bool m_opened = false;
    PostedRebuild m_posted;
    QString m_state;
    QString m_listState;
    QString m_emptyTitle;

    QLabel* m_notAllowed = nullptr;
    QWidget* m_bannedHost = nullptr;
    QWidget* m_main = nullptr;
    QPushButton* m_reload = nullptr;
    OrvaneSearchTextField* m_search = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_chipsHost = nullptr;
    QWidget* m_listHost = nullptr;
};
