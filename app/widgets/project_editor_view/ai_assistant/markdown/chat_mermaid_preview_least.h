#pragma once
// A diagram from the chat in an editor tab. Stand-in until the diagram
// preview lands: the tab's name and a note.

#include <QColor>
#include <QWidget>

#include <functional>

class ChatMermaidPreviewLeast : public QWidget {
    Q_OBJECT
public:
    ChatMermaidPreviewLeast(const QString& path, const QColor& background, QWidget* parent = nullptr);
};
