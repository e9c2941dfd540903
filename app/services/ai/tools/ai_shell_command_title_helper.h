#pragma once
// Short human titles for the shell commands of a command block, such as
// "Analyze code, Run tests, and Check git status". Pure text functions.

#include <QString>
#include <QStringList>

#include <optional>

class AiShellCommandTitleHelper {
public:
    // The intents of the commands' parts (at most three, in order), else a
    // title from the first command word, else "Run shell command".
    static QString summarize(const QStringList& commands);
    // The given title, unless it is empty, generic or the raw command itself;
    // then the summary.
    static QString displayTitle(const QStringList& commands, const QString& title);

    // The parts of the command lines between "&&", ";" and "|", trimmed.
    static QStringList segments(const QStringList& commands);
    static std::optional<QString> intentForSegment(const QString& segment);
    static bool looksLikeRawCommand(const QString& title, const QStringList& commands);

    static constexpr int maxIntents = 3;
};
