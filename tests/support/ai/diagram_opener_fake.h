#pragma once
// Where the views under test open a tapped diagram: a record of the sources.

#include "widgets/project_editor_view/ai_assistant/markdown/ai_mermaid_diagram_opener.h"

#include <QStringList>

class FakeDiagramOpener final : public AiMermaidDiagramOpener {
public:
    QStringList opened;
    void openDiagram(const QString& source) override { opened.append(source); }
};
