#pragma once
// The page of the assistant's screenshot views: a scrolling column on the
// surface colour, 16 px from the edges and 16 px between its items.

class AiMermaidDiagramOpener;
class QVBoxLayout;
class QWidget;

struct AiScreenshotPage {
    QWidget* page;
    QVBoxLayout* column;
};
AiScreenshotPage aiScreenshotPage();

// The screenshot views' diagrams open nothing.
AiMermaidDiagramOpener& aiScreenshotDiagrams();
