#pragma once
// Short titles for shell command cards.

#include <QStringList>

class AiShellCommandTitleHelper {
public:
    // "Run shell command" for no commands; otherwise a label built from the
    // first command.
    static QString summarize(const QStringList& commands);
};
