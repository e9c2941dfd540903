#pragma once
// The installed version against the one remote configuration requires.
// Stand-in until the remote configuration issue lands: no update is required.

#include <QCoro/QCoroTask>

class AppVersion {
public:
    static AppVersion& instance();
    QCoro::Task<bool> shouldUpdate();
};
