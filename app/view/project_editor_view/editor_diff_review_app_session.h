#pragma once
// The editor's change review as the application has it: the workbench session,
// the assistant, the project's sync and git controllers, the editor settings.

#include <memory>

class EditorDiffReviewSession;

std::shared_ptr<EditorDiffReviewSession> applicationEditorDiffReviewSession();
