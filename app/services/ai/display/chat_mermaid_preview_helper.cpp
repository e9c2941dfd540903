// Virtual editor tabs in which a chat diagram can be opened.
#include "services/ai/display/chat_mermaid_preview_helper.h"

#include <QString>

bool ChatMermaidPreviewHelper::isPreviewPath(QStringView path)
{
    // The project path normalisation: "\" becomes "/", nothing else changes.
    QString normalized = path.toString();
    normalized.replace(u'\\', u'/');
    return normalized.startsWith(QStringLiteral("__orvane_chat_mermaid__/"));
}

QString ChatMermaidPreviewHelper::buildPath(int counter)
{
    return QStringLiteral("__orvane_chat_mermaid__/diagram-%1.mmd").arg(counter);
}

QString ChatMermaidPreviewHelper::tabLabelForPath(QStringView path)
{
    QString normalized = path.toString();
    normalized.replace(u'\\', u'/');
    QString last = normalized.mid(normalized.lastIndexOf(u'/') + 1);
    if (last.endsWith(QStringLiteral(".mmd")))
        last.chop(4);
    return last;
}
