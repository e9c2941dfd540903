/*
 * Supplies named views for screenshots of diagrams and of an opened image attachment, using fixed
 * sample content. The table at the end maps each name to a function that builds its view on
 * request. Views that draw diagrams carry a delay as a widget property, whereas the image view
 * generates its own picture and opens the viewer on the main window.
 */
#include "widgets/project_editor_view/ai_assistant/messages/ai_diagram_and_image_screenshots.h"

#include "controller/ide_session_controller/controller_ide_session.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_mermaid_diagram_widget.h"
#include "widgets/project_editor_view/ai_assistant/markdown/chat_mermaid_preview_widget.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_assistant_page_screenshots.h"
#include "widgets/project_editor_view/ai_assistant/parts/chat_attachment_image_viewer_widget.h"

#include <QDir>
#include <QLinearGradient>
#include <QMainWindow>
#include <QPainter>
#include <QVBoxLayout>

namespace {

const QString flow = QStringLiteral(
    "flowchart TD\n  A[Open app] --> B{Signed in?}\n  B -->|yes| C[Dashboard]\n  B -->|no| D[Login]\n"
    "  D --> E[Check password]\n  E --> C");

// The web engine starts and the library draws before the picture is taken.
constexpr int drawingWaitMs = 6000;

// Stacks three cards fed with a complete flowchart, one that breaks off after an arrow, and a
// plain sentence.
QWidget* diagramsView(QMainWindow*)
{
    const auto [widget, layout] = aiScreenshotPage();
    layout->addWidget(new AiMermaidDiagramWidget({flow, 520, true, false, false}));
    layout->addWidget(new AiMermaidDiagramWidget({QStringLiteral("flowchart TD\n  A[Start] -->"), 520, true, false, false}));
    layout->addWidget(new AiMermaidDiagramWidget(
        {QStringLiteral("The login flow sends the user to the dashboard once signed in."), 520, true, false, false}));
    layout->addStretch();
    widget->setProperty("screenshotDelayMs", drawingWaitMs);
    return widget;
}

// The diagram must be opened first: the path handed to the widget is the session's selected file,
// read after that call, or an empty string when none is selected.
QWidget* previewView(ControllerIdeSession& session)
{
    session.openChatMermaidPreview(flow);
    const QString path = session.selectedFilePath().value_or(QString());
    auto* view = new ChatMermaidPreviewWidget(path, ThemeHelper::surface.toQColor(), session);
    view->setProperty("screenshotDelayMs", drawingWaitMs);
    return view;
}

QWidget* imageViewerView(QMainWindow* window)
{
    QImage image(960, 600, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient fill(0, 0, 960, 600);
    fill.setColorAt(0, ThemeHelper::primary.toQColor());
    fill.setColorAt(1, ThemeHelper::panel.toQColor());
    painter.fillRect(image.rect(), fill);
    // Painting has to end before the image is saved.
    painter.end();
    const QString path = QDir::temp().filePath(QStringLiteral("orvane-screenshot-attachment.png"));
    // The viewer is given a path, not pixels, so the picture goes to a temporary file; a fixed
    // name means that each run overwrites the last. The attachment carries its own display name,
    // separate from this path.
    image.save(path);
    const auto [widget, layout] = aiScreenshotPage();
    layout->addStretch();
    // The viewer opens on the window, and the page returned below is only an empty backdrop.
    GuardedScope::post(window, [window, path] {
        ChatAttachmentImageViewerWidget::open(
            window, {QStringLiteral("login-mockup.png"), QStringLiteral("image/png"), path, std::nullopt});
    });
    return widget;
}

} // namespace

ScreenshotViews aiDiagramAndImageScreenshotViews(std::function<ControllerIdeSession&()> session)
{
    // The session is fetched inside the lambda, when the preview is built, so making this table
    // needs no session; the other two views never ask for one.
    return {{QStringLiteral("ai-mermaid-diagram"), diagramsView},
            {QStringLiteral("chat-diagram-preview"), [session](QMainWindow*) { return previewView(session()); }},
            {QStringLiteral("attachment-image-viewer"), imageViewerView}};
}
