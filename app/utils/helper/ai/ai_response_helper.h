#pragma once
// The response artifacts of an assistant reply: its design text. The file
// lists stay empty: file changes are read from the reply's file cards.

#include <QString>
#include <QStringList>

struct AiResponseArtifacts {
    QString designText;
    QStringList files;
};

class AiMessageBlocks;

class AiResponseHelper {
public:
    // The trimmed body of the first closed design block, else of the first
    // "Design" (or "Design brief") section; never fails.
    static AiResponseArtifacts parse(const QString& text);
    // The same from the blocks found once for the whole message.
    static AiResponseArtifacts parse(const AiMessageBlocks& blocks);
};
