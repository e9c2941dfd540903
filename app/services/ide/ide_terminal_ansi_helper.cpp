// Turns one output line that may carry terminal control sequences into styled runs of text.
#include "services/ide/ide_terminal_ansi_helper.h"

#include "services/ide/ide_terminal_colors.h"

#include <QRegularExpression>

// The matches are walked left to right: text between two of them is emitted in the style in force,
// then the sequence changes that style for what follows. With base weight 400, "ab", ESC[1m, "cd"
// gives "ab" at 400 and "cd" at 600.
QList<IdeStyledSpan> IdeTerminalAnsiHelper::toTextSpan(const QString& line, const IdeTextStyle& base)
{
    // Most of the work is skipped for plain text. An empty line also leaves here, as one span with
    // empty text, so the result still has an element.
    if (!line.contains(QChar(0x1B)))
        return {{line, base}};
    // The pattern takes ESC and "[", then parameter characters, intermediate characters and one
    // final character. Being static, it is compiled once.
    static const QRegularExpression escape(QStringLiteral("\\x1B\\[[0-?]*[ -/]*[@-~]"));
    QList<IdeStyledSpan> spans;
    IdeTextStyle style = base;
    qsizetype position = 0;
    QRegularExpressionMatchIterator matches = escape.globalMatch(line);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // Sequences that touch each other, or one at the very start, have no text before them and
        // must not produce an empty span.
        if (match.capturedStart() > position)
            spans.append({line.mid(position, match.capturedStart() - position), style});
        style = applySgr(style, base, match.capturedView());
        position = match.capturedEnd();
    }
    if (position < line.size())
        spans.append({line.mid(position), style});
    // Nothing but sequences was found, so the raw line is returned to keep the list from being
    // empty.
    if (spans.isEmpty())
        return {{line, base}};
    return spans;
}

IdeTextStyle IdeTerminalAnsiHelper::applySgr(const IdeTextStyle& current, const IdeTextStyle& base,
                                             QStringView sequence)
{
    // A sequence with another final letter, such as ESC[2K, leaves the style as it was.
    if (!sequence.startsWith(u"\x1B[") || !sequence.endsWith(u'm'))
        return current;
    // Two leading characters and the closing "m" are cut off: ESC[31m has five characters, and the
    // two that remain are "31".
    const QStringView parameters = sequence.mid(2, sequence.size() - 3);
    // ESC[m without parameters is a full reset.
    if (parameters.isEmpty())
        return base;
    using namespace IdeTerminalColors;
    IdeTextStyle style = current;
    // Codes apply in order, so in "1;0;31" the reset drops the weight and only the red stays.
    for (const QStringView piece : parameters.split(u';')) {
        bool ok = false;
        int code = piece.toInt(&ok);
        // An empty piece, as after the semicolon in "1;", counts as code 0 and resets.
        if (!ok)
            code = 0;
        switch (code) {
        case 0:
            style = base;
            break;
        case 1:
            style.weight = 600;
            break;
        // This goes back to the caller's weight, which need not be 400, and keeps the colour.
        case 22:
            style.weight = base.weight;
            break;
        case 30:
        case 37:
        case 97:
            style.color = bright();
            break;
        case 31:
        case 91:
            style.color = red();
            break;
        case 32:
        case 92:
            style.color = green();
            break;
        case 33:
        case 35:
        case 93:
            style.color = orange();
            break;
        case 34:
        case 94:
            style.color = amber();
            break;
        case 36:
            style.color = text();
            break;
        case 90:
            style.color = dim();
            break;
        default:
            break;
        }
    }
    return style;
}
