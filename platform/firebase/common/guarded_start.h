#pragma once
// The backend's starter for work that nobody waits for (the application's is
// GuardedScope, which the platform does not reach): the task runs on, and an
// exception that escapes it is logged with what it was doing instead of lost.

#include <QString>

#include <QCoro/QCoroTask>

namespace orvane::platform::firebase {

void startGuarded(QCoro::Task<void> task, QString what);

} // namespace orvane::platform::firebase
