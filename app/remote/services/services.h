#pragma once
// The backend client. Stand-in until the callable client lands: only the
// internet check, which reports a connection.

#include <QCoro/QCoroTask>

class Services {
public:
    static Services& instance();

    QCoro::Task<bool> checkInternetConnection();
};
