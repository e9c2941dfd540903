#pragma once
// Stand-in for the Mermaid diagram view until it lands: the diagram's
// source in small monospace type, at most `maxHeight` high. No drawing, no
// opening in the editor.

#include <QWidget>

class AiWorkLogText;

class AiMermaidDiagramLeast : public QWidget {
    Q_OBJECT
public:
    explicit AiMermaidDiagramLeast(QWidget* parent = nullptr);

    void setInputs(const QString& source, double maxHeight);

private:
    AiWorkLogText* m_source = nullptr;
};
