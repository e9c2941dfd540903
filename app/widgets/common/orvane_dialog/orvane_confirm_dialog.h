#pragma once
// The dialog kit's confirmation, registered with the navigator as a popup route
// under the request's route name while it is open, so navigator observers (the
// interaction blocker's workspace-exit count) see it. True only when its
// confirm button was pressed.

#include "widgets/common/dialog/orvane_dialogs.h"

#include <QCoro/QCoroTask>

class QWidget;

using OrvaneConfirmDialogRequest = ConfirmDialogOptions;

QCoro::Task<bool> showNavigatorConfirmDialog(QWidget* context, OrvaneConfirmDialogRequest request);
