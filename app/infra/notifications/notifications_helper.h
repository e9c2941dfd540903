#pragma once
// Local desktop notifications are not shown by this application: both calls
// complete at once and do nothing. Start-up and the support screens call them.

#include <QString>

#include <QCoro/QCoroTask>

class NotificationsHelper {
public:
    static QCoro::Task<void> initNotifications();
    static QCoro::Task<void> sendNotification(QString title, QString body);

    NotificationsHelper() = delete;
};
