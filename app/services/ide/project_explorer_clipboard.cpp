#include "services/ide/project_explorer_clipboard.h"
