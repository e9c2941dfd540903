#pragma once
// A diagram from the chat in an editor tab. Stand-in until the diagram
// preview lands: the tab's name and a note.

#include <QColor>
#include <QWidget>

#include <functional>

class ChatMermaidPreviewWidget : public QWidget {
    Q_OBJECT
public:
    ChatMermaidPreviewWidget(const QString& path, const QColor& background, QWidget* parent = nullptr);
};
