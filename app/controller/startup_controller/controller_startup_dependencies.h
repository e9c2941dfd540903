#pragma once
// The start-up's links to the running application (init_app_dependencies.h):
// the controllers of the connection, the account, the remote configuration,
// the IDE settings, the dashboard, the start view and the navigator, and the
// helpers of the editor warm-up, the agent runtime and the network clock. Each
// is read when a run needs it.

#include "services/startup/init_app_helper.h"

class ApplicationStartUp {
public:
    // The running application's implementations.
    static InitAppHelper::Dependencies dependencies();
    // The application's start-up helper, made on first use: the start view
    // runs it, and the gate screens run it again (RestartApp).
    static InitAppHelper& helper();

    ApplicationStartUp() = delete;
};
