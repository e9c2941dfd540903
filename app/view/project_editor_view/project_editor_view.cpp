#include "view/project_editor_view/project_editor_view.h"

#include "model/ide/ide_session_split_layout.h"
#include "utils/helper/theme_helper/theme_helper.h"
#include "widgets/project_editor_view/shell/project_editor_shell_widget.h"

#include <QVBoxLayout>

ProjectEditorView::ProjectEditorView(QWidget* parent)
    : QWidget(parent)
    , m_splitLayout(std::make_unique<IdeSessionSplitLayout>())
    , m_shell(nullptr)
{
    setObjectName(QStringLiteral("ProjectEditorView"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemeHelper::schemeBackground.toQColor());
    setPalette(palette);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(margin, 0, margin, margin);
    m_shell = new ProjectEditorShellWidget(*m_splitLayout, this);
    column->addWidget(m_shell);
}

ProjectEditorView::~ProjectEditorView()
{
    // The shell's splits refer to the shared widths: they go first.
    delete m_shell;
    m_shell = nullptr;
}

ProjectEditorView* ProjectEditorView::create()
{
    return new ProjectEditorView();
}
