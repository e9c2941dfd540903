#include "widgets/popup/support_access_mode_dialog.h"

QCoro::Task<std::optional<SupportAccessMode>> showSupportAccessModeDialog(QObject*)
{
    co_return SupportAccessMode::client;
}
