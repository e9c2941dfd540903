#include "controller/account_controller/controller_account.h"

bool ControllerAccount::isUserSignedIn() const
{
    return m_userModel.has_value();
}

QCoro::Task<bool> ControllerAccount::initSignIn(bool)
{
    co_return false;
}

QCoro::Task<void> ControllerAccount::initSession()
{
    co_return;
}

QCoro::Task<void> ControllerAccount::reloadAuthAccount()
{
    co_return;
}

QCoro::Task<void> ControllerAccount::updateAuthDisplayName(QString)
{
    co_return;
}
