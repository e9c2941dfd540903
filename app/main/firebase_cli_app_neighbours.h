#pragma once
// The Firebase runner's neighbours in the running application: the signed-in
// user of the account controller and the task-progress line.

#include "services/runtime/firebase_cli_helper.h"

#include <memory>

std::shared_ptr<FirebaseCliNeighbours> applicationFirebaseCliNeighbours();
