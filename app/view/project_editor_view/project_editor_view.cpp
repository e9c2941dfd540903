#include "view/project_editor_view/project_editor_view.h"

ProjectEditorView::ProjectEditorView(QWidget* parent)
    : TitledPlaceholderScreen(QStringLiteral("ProjectEditorView"), QStringLiteral("Editor"), parent)
{
}

ProjectEditorView* ProjectEditorView::create()
{
    return new ProjectEditorView();
}
