#pragma once
// Where a tapped diagram of the chat opens: an editor tab of its own that
// shows the diagram at its natural size. The assistant panel's message views
// are handed the application's (over the IDE session, in
// messages/ai_message_view_services_of_assistant.h); a view given none shows
// its diagrams without opening them.

#include <QString>

class AiMermaidDiagramOpener {
public:
    virtual ~AiMermaidDiagramOpener() = default;
    // `source` is the diagram's sanitised source.
    virtual void openDiagram(const QString& source) = 0;
};
