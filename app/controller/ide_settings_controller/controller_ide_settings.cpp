#include "controller/ide_settings_controller/controller_ide_settings.h"

QCoro::Task<void> ControllerIdeSettings::hydrateFromServer()
{
    co_return;
}
