/*
 * Gives the same answer, false, for every path without looking at it.
 */
#include "widgets/project_editor_view/editor_diff_review_created_files_least.h"

bool editorDiffReviewCreatedByTurn(const QString&)
{
    return false;
}
