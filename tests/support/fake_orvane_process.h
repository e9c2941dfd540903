#pragma once
// A child process a test drives by hand: it adds output chunks, closes the
// streams, ends the process, and sees the signals sent to it. A kill ends it
// with 128 + the signal unless `exitOnKill` is false (a child whose exit never
// arrives).

#include "infra/process/orvane_process.h"

#include <QList>

#include <memory>

class FakeOrvaneProcess final : public OrvaneProcess {
public:
    FakeOrvaneProcess() = default;

    QList<int> signalsSent;
    bool exitOnKill = true;

    bool kill(int signal) override
    {
        signalsSent << signal;
        if (exitOnKill && !hasExited())
            finish(128 + signal);
        return true;
    }
    void writeln(const QString&) override {}
    void writeBytes(const QByteArray&) override {}
    QCoro::Task<void> closeStdin() override { co_return; }

    void out(const QByteArray& chunk) { standardOutput().add(chunk); }
    void err(const QByteArray& chunk) { standardError().add(chunk); }
    void closeStreams()
    {
        standardOutput().close();
        standardError().close();
    }
    void end(int exitCode) { finish(exitCode); }
};
