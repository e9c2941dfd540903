#pragma once
// Lets a staff user choose how to open the support desk: as a client (their
// own tickets) or as staff (every ticket). Cancel, Escape, the close button
// and the barrier choose nothing.

#include "model/support/support_access_mode.h"

#include <QCoro/QCoroTask>

#include <optional>

class OrvaneModalRoute;
class QObject;
class QVariant;
class QWidget;

namespace SupportAccessModeDialog {

// Opens the dialog over the window of `context`; null without a window.
OrvaneModalRoute* open(QWidget* context);
// The mode a popped route carries; none when it was closed without one.
std::optional<SupportAccessMode> modeOf(const QVariant& result);

} // namespace SupportAccessModeDialog

QCoro::Task<std::optional<SupportAccessMode>> showSupportAccessModeDialog(QObject* context);
