#pragma once
// One account of the user directory: the avatar, the name and e-mail, the
// role, ban and key chips, the token button and (when the administrator may)
// the ban button. Its colours carry the account's state: red for a ban, else
// green for an assigned key.

#include "model/account/user_model.h"

#include <QWidget>

#include <functional>

class QPushButton;

class UserAdminUserTileWidget : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> openKey;
        std::function<void()> openTokens;
        std::function<void()> ban; // empty: the administrator may not ban this user
    };
    UserAdminUserTileWidget(const UserModel& user, Actions actions, bool ownRow, bool dividerAbove,
                            QWidget* parent = nullptr);

    QPushButton* banButton() const { return m_ban; }
    QPushButton* tokenButton() const { return m_tokens; }
    QPushButton* keyChip() const { return m_key; }
    // The chip texts in order (role, "Banned", the key chip), and "You" on the own row.
    QStringList chipTexts() const { return m_chipTexts; }
    // "banned", "key" or "plain".
    QString tone() const { return m_tone; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPushButton* m_ban = nullptr;
    QPushButton* m_tokens = nullptr;
    QPushButton* m_key = nullptr;
    QStringList m_chipTexts;
    QString m_tone;
    bool m_divider = false;
    bool m_hovered = false;
};
