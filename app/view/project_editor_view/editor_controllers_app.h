#pragma once
// The editor's controllers as the running application has them: each read
// from the application's container when first asked for.

#include "widgets/project_editor_view/editor_controllers/editor_controllers.h"

#include <memory>

std::shared_ptr<EditorControllers> editorAppControllers();
