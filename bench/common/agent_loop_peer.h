#pragma once
// The agent-turn benchmarks' like-for-like peer: the minimal agent loop on the
// openai client (bench/ai_turn/agent_loop/agent_loop.mjs, its package in
// .cache/bench_agent_loop), run by the machine's node against a scripted model
// server's base URL and a project folder. It sends the same requests and runs
// the same reads as our sidecar does for the turn.

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <optional>

struct AgentLoopFigures {
    double ms = 0;    // the first request to the end of the last step
    double cpuMs = 0; // the processor time of the loop's process over the same span
    int requests = 0;
    int toolCalls = 0;
    qint64 textChars = 0;
};

// None when the loop could not run; `problem` then says why.
inline std::optional<AgentLoopFigures> runAgentLoopPeer(const QString& node, const QString& sourceRoot, const QString& baseUrl,
                                                        const QString& project, const QString& message, QString* problem)
{
    QProcess process;
    process.start(node, {sourceRoot + QStringLiteral("/bench/ai_turn/agent_loop/agent_loop.mjs"), baseUrl, project, message});
    // The model server may be a child of this program served by its event loop.
    while (process.state() != QProcess::NotRunning && !process.waitForFinished(5))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const QByteArray said = process.readAllStandardOutput().trimmed();
    const QJsonObject answer = QJsonDocument::fromJson(said.split('\n').value(said.count('\n'))).object();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || answer.isEmpty()) {
        if (problem)
            *problem = QString::fromUtf8(process.readAllStandardError().trimmed());
        return std::nullopt;
    }
    AgentLoopFigures figures;
    figures.ms = answer.value(QStringLiteral("ms")).toDouble();
    figures.cpuMs = answer.value(QStringLiteral("cpuMs")).toDouble();
    figures.requests = answer.value(QStringLiteral("requests")).toInt();
    figures.toolCalls = answer.value(QStringLiteral("toolCalls")).toInt();
    figures.textChars = qint64(answer.value(QStringLiteral("textChars")).toDouble());
    return figures;
}
