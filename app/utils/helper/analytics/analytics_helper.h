#pragma once
// The gateway to the analytics service. Stand-in until the analytics issue
// lands: setting up completes at once and nothing is sent.

#include <QCoro/QCoroTask>

class AnalyticsHelper {
public:
    static AnalyticsHelper& instance();

    QCoro::Task<void> initGoogleAnalytics();
};
