#pragma once
// Virtual editor tabs in which a chat diagram can be opened.

#include <QString>
#include <QStringView>

class ChatMermaidPreviewHelper {
public:
    // The path ("\" read as "/") lies in the chat diagram preview folder.
    static bool isPreviewPath(QStringView path);
    // "__orvane_chat_mermaid__/diagram-<counter>.mmd".
    static QString buildPath(int counter);
    // The last segment without a trailing ".mmd".
    static QString tabLabelForPath(QStringView path);
};
