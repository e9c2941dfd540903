#pragma once
// The scripted model's steps of the scaled agent turn the assistant
// benchmarks run: 20 steps, each 100,000 characters of reply text streamed in
// 1,000-character pieces and 10 reads of project files (200 tool calls and
// 2,000,000 characters in all). The caller appends the turn's last answer.

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

inline constexpr int scaledTurnStepCount = 20;
inline constexpr int scaledTurnCallsPerStep = 10;
inline constexpr int scaledTurnTextPerStep = 100000;

// The reads cycle through `readPaths`.
inline QJsonArray scaledTurnSteps(const QStringList& readPaths)
{
    QString text;
    while (text.size() < scaledTurnTextPerStep)
        text += QStringLiteral("The agent reads the project and explains each file it touched, line by line. ");
    text.truncate(scaledTurnTextPerStep);
    QJsonArray steps;
    for (int step = 0; step < scaledTurnStepCount; ++step) {
        QJsonArray calls;
        for (int call = 0; call < scaledTurnCallsPerStep; ++call)
            calls.append(QJsonObject{{"name", "read"},
                                     {"arguments", QJsonObject{{"path", readPaths.at(call % readPaths.size())}}}});
        steps.append(QJsonObject{{"text", text}, {"chunkChars", 1000}, {"toolCalls", calls},
                                 {"usage", QJsonObject{{"prompt_tokens", 1000}, {"completion_tokens", 500}}}});
    }
    return steps;
}
