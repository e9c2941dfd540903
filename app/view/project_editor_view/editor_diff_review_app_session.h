#pragma once
// The editor's change review as the application has it: the workbench session,
// the assistant, the project's sync and git controllers, the editor settings.

class EditorDiffReviewSession;

EditorDiffReviewSession& applicationEditorDiffReviewSession();
