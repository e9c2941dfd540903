#pragma once
// The neighbours of the assistant's file-change cards and edited-files list as
// the application has them, over the editor screen's controllers: the IDE
// session, the assistant, the selected project and its pending saves, the
// editor theme's palette.

#include "widgets/project_editor_view/ai_assistant/cards/ai_file_diff_cards.h"
#include "widgets/project_editor_view/editor_controllers/editor_controllers.h"

#include <memory>

std::shared_ptr<AiFileDiffCardSide> aiFileDiffAppNeighbours(std::shared_ptr<EditorControllers> controllers);
