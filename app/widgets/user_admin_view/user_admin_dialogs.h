#pragma once
// The user administration's two dialogs, each for one account: the token
// balance dialog (set, add or remove) and the agent key dialog (assign or
// remove). Both submit through the controller, stay open and report the
// outcome in their own message line. The key dialog never shows a stored key,
// only its fingerprint as it was when the dialog opened, and hides what is
// typed unless asked.

#include "model/account/user_model.h"
#include "services/account/user_admin_directory_helper.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class ControllerUserAdmin;
class OrvaneOptionChip;
class OrvaneTextField;
class QLabel;
class QPushButton;

// "name · e-mail", or the name alone.
QString userAdminDialogSubtitle(const UserModel& user);

class UserAdminTokenDialog : public QWidget {
    Q_OBJECT
public:
    UserAdminTokenDialog(ControllerUserAdmin& controller, UserModel user, QWidget* parent = nullptr);

    // The buttons of the dialog's action row: "Close" and "Update".
    QList<QWidget*> actions() const;
    void setOnClose(std::function<void()> onClose) { m_onClose = std::move(onClose); }

    void selectMode(UserAdminTokenMode mode);
    UserAdminTokenMode mode() const { return m_mode; }
    bool saving() const { return m_saving; }
    const std::optional<QString>& message() const { return m_message; }
    bool success() const { return m_success; }
    OrvaneTextField* amountField() const { return m_amount; }
    OrvaneTextField* noteField() const { return m_note; }
    QString currentBalanceText() const;
    QString explanation() const;
    QPushButton* updateButton() const { return m_update; }

    QCoro::Task<void> save();

private:
    void refresh();

    QPointer<ControllerUserAdmin> m_controller;
    UserModel m_user;
    UserAdminTokenMode m_mode = UserAdminTokenMode::set;
    bool m_saving = false;
    std::optional<QString> m_message;
    bool m_success = false;
    std::function<void()> m_onClose;
    QList<OrvaneOptionChip*> m_chips;
    OrvaneTextField* m_amount = nullptr;
    OrvaneTextField* m_note = nullptr;
    QLabel* m_balance = nullptr;
    QLabel* m_explanation = nullptr;
    QLabel* m_messageLine = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_update = nullptr;
};

class UserAdminCursorKeyDialog : public QWidget {
    Q_OBJECT
public:
    // Asks whether to remove the key; true to go on.
    using Confirm = std::function<QCoro::Task<bool>(QWidget* context)>;

    UserAdminCursorKeyDialog(ControllerUserAdmin& controller, UserModel user, QWidget* parent = nullptr);

    // "Remove key" (only when the user had a key), "Close" and "Assign key".
    QList<QWidget*> actions() const;
    void setOnClose(std::function<void()> onClose) { m_onClose = std::move(onClose); }
    void setConfirm(Confirm confirm) { m_confirm = std::move(confirm); }

    bool saving() const { return m_saving; }
    bool obscured() const { return m_obscured; }
    void toggleObscured();
    const std::optional<QString>& message() const { return m_message; }
    bool success() const { return m_success; }
    OrvaneTextField* keyField() const { return m_field; }
    QString currentKeyText() const;
    bool offersRemoval() const { return m_remove != nullptr; }
    QPushButton* eyeButton() const { return m_eye; }

    QCoro::Task<void> save();
    QCoro::Task<void> clear();

private:
    void refresh();

    QPointer<ControllerUserAdmin> m_controller;
    UserModel m_user;
    bool m_saving = false;
    bool m_obscured = true;
    std::optional<QString> m_message;
    bool m_success = false;
    std::function<void()> m_onClose;
    Confirm m_confirm;
    OrvaneTextField* m_field = nullptr;
    QLabel* m_current = nullptr;
    QLabel* m_messageLine = nullptr;
    QPushButton* m_eye = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_assign = nullptr;
};

QCoro::Task<void> showUserAdminTokenDialog(QWidget* context, ControllerUserAdmin& controller, UserModel user);
QCoro::Task<void> showUserAdminCursorKeyDialog(QWidget* context, ControllerUserAdmin& controller, UserModel user);
