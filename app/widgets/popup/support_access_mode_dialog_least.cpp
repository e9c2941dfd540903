/*
 * Completes without suspending, shows no dialog and ignores the context it gets.
 */
#include "widgets/popup/support_access_mode_dialog_least.h"

QCoro::Task<std::optional<SupportAccessMode>> showSupportAccessModeDialog(QObject*)
{
    co_return SupportAccessMode::client;
}
