#pragma once
// What the Firebase project link tells the running application: the cloud
// save after a finished set-up and the open project's integration binding.

#include "services/project/firebase_project_setup_helper.h"

#include <memory>

std::shared_ptr<FirebaseProjectSetupHooks> applicationFirebaseProjectSetupHooks();
