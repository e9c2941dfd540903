#pragma once
// Turns one output line that may carry terminal control sequences into
// styled runs of text. Every control sequence is removed; those that select
// graphic rendition ("ESC [ … m") change colour and weight from a small
// subset of codes, the others (cursor moves, erasing) have no effect. A line
// made of nothing but control sequences is shown as received.

#include <QColor>
#include <QList>
#include <QString>

struct IdeTextStyle {
    QColor color;
    int weight = 400;
    bool operator==(const IdeTextStyle&) const = default;
};

struct IdeStyledSpan {
    QString text;
    IdeTextStyle style;
    bool operator==(const IdeStyledSpan&) const = default;
};

class IdeTerminalAnsiHelper {
public:
    // In order; never empty.
    static QList<IdeStyledSpan> toTextSpan(const QString& line, const IdeTextStyle& base);
    // The style after one matched control sequence.
    static IdeTextStyle applySgr(const IdeTextStyle& current, const IdeTextStyle& base, QStringView sequence);

    IdeTerminalAnsiHelper() = delete;
};
