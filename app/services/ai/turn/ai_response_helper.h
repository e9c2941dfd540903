#pragma once
// The response artifacts of an assistant reply: its design text. The file
// lists stay empty: file changes are read from the reply's file cards.

#include <QList>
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

    // Heading searches of design sections, read by hand over the whole reply.
    // Where each "design brief" heading ends, in order: a line of one to three
    // "#", "design", white space, "brief" in any case, read up to the last line
    // feed of the white space after it.
    static QList<qsizetype> designBriefHeadingEnds(const QString& text);
    // The same from the heading marks the message's blocks found.
    static QList<qsizetype> designBriefHeadingEnds(const AiMessageBlocks& blocks);
    // Where the section that starts at `from` ends: the next line feed before
    // a heading of one to three "#" and white space, or before a fence when
    // `fenceEnds`; the text's size when none.
    static qsizetype sectionEnd(const QString& text, qsizetype from, bool fenceEnds);
    // Where the first "Design" or "Design brief" heading line ends (before its
    // line end), -1 when there is none.
    static qsizetype designHeadingEnd(const QString& text);
    static qsizetype designHeadingEnd(const AiMessageBlocks& blocks);
};
