#pragma once
// The real AccountDeletion: the dashboard's deletion of every owned project,
// and the ledger rows and the user document through the application's
// document-store access.

#include "controller/account_controller/account_dependencies.h"

#include <memory>

std::shared_ptr<AccountDeletion> applicationAccountDeletion();
