#pragma once
// One operation per product event. Stand-in until the analytics issue lands:
// the events navigation sends, logged nowhere.

#include <QString>

class ProductAnalyticsHelper {
public:
    static void projectOpened(const QString& typeId);
    static void billingViewed();
    static void publishOpened(const QString& action);

    ProductAnalyticsHelper() = delete;
};
