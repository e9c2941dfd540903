#pragma once
// Which files the assistant's turn created, as the editor's change review asks
// before rejecting one. The workbench does not record it yet, so every file
// counts as not created: rejecting restores the recorded text (an empty file
// for an empty one) and never deletes.

#include <QString>

bool editorDiffReviewCreatedByTurn(const QString& path);
