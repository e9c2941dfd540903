#pragma once
// The settings dialog's neighbours as the running application has them: the
// open and listed projects, the account, the team access panel over the
// collaboration controller, the integrations catalog and the editor settings.
// The screens that open the dialog (the dashboard and the editor) hand these
// to it.

#include "widgets/ide_settings/ide_settings_dialog.h"

#include <memory>

std::shared_ptr<IdeSettingsDialog::Neighbours> ideSettingsDialogAppNeighbours();
