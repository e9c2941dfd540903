#pragma once
// Lets a staff user choose client or staff access to the support desk.
// Stand-in until the support desk is built: it answers client access at once.

#include "controller/support_controller/controller_support_least.h"

#include <QCoro/QCoroTask>

#include <optional>

class QObject;

QCoro::Task<std::optional<SupportAccessMode>> showSupportAccessModeDialog(QObject* context);
