/*
 * Completes without suspending: the lone co_return makes each body a coroutine whose task is
 * already finished.
 */
#include "infra/notifications/notifications_helper.h"

QCoro::Task<void> NotificationsHelper::initNotifications()
{
    co_return;
}

QCoro::Task<void> NotificationsHelper::sendNotification(QString, QString)
{
    co_return;
}
