/*
 * Builds the shared page of the screenshot views, handing back the outer widget to show and the
 * inner column layout to fill, and supplies a diagram opener that ignores requests.
 */
#include "widgets/project_editor_view/ai_assistant/messages/ai_assistant_page_screenshots.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_mermaid_diagram_opener.h"

#include <QScrollArea>
#include <QVBoxLayout>

AiMermaidDiagramOpener& aiScreenshotDiagrams()
{
    class OpensNothing final : public AiMermaidDiagramOpener {
    public:
        void openDiagram(const QString&) override {}
    };
    // One instance for the whole process, so the reference handed out outlives the widgets that
    // keep it.
    static OpensNothing diagrams;
    return diagrams;
}

AiScreenshotPage aiScreenshotPage()
{
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, ThemeHelper::surface.toQColor());
    page->setPalette(palette);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setPalette(palette);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    auto* column = new QWidget;
    // The scroll area makes its widget fill its own background, so the column needs the surface
    // colour too.
    column->setPalette(palette);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    scroll->setWidget(column);
    return {page, layout};
}
