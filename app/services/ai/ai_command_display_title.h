#pragma once
// Stand-in for AiShellCommandTitleHelper::displayTitle, which the
// command card shows: the block's own title when it gives one other than the
// generic "Running command", else the summary of the command lines, until the full
// rule (generic titles, raw commands) lands.

#include <QString>
#include <QStringList>

class AiCommandDisplayTitle {
public:
    static QString of(const QStringList& commands, const QString& title);
};
