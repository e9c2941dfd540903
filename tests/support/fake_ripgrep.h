#pragma once
// The fake rg of tests/fixtures/bin as the only rg the search finds (the
// fixed candidates are empty, the fake is first on PATH), with a temporary
// project folder and the fake's answers set through its variables.

#include "services/runtime/bundled_ripgrep_helper.h"
#include "support/coro_test.h"
#include "support/fake_tool_bin.h"

#include <QFile>
#include <QTemporaryDir>

class FakeRipgrep {
public:
    FakeRipgrep()
    {
        m_bin.add(QStringLiteral("rg"));
        BundledRipgrepHelper::setFixedCandidatesForTesting(QStringList{});
        runTask(BundledRipgrepHelper::clearManagedRuntime());
        m_bin.setEnv("FAKE_RG_ARGS", argsFile().toUtf8());
        m_bin.setEnv("FAKE_RG_STDOUT", "");
        m_bin.setEnv("FAKE_RG_ECHO", "");
        m_bin.setEnv("FAKE_RG_STDERR", "");
        m_bin.setEnv("FAKE_RG_EXIT", "1");
    }
    ~FakeRipgrep()
    {
        runTask(BundledRipgrepHelper::clearManagedRuntime());
        BundledRipgrepHelper::setFixedCandidatesForTesting(std::nullopt);
    }
    FakeRipgrep(const FakeRipgrep&) = delete;
    FakeRipgrep& operator=(const FakeRipgrep&) = delete;

    QString project() const { return m_project.path(); }
    QString argsFile() const { return m_bin.root() + QStringLiteral("/args.txt"); }
    // The arguments of the last run, none when it did not run.
    std::optional<QStringList> lastArguments() const
    {
        QFile file(argsFile());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        lines.removeLast();
        return lines;
    }
    void clearArguments() const { QFile::remove(argsFile()); }
    // The output of the next runs, and their exit code.
    void answer(const QByteArray& output, int exitCode = 0, const QByteArray& error = {})
    {
        const QString path = m_bin.root() + QStringLiteral("/out.txt");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(output);
        m_bin.setEnv("FAKE_RG_STDOUT", path.toUtf8());
        m_bin.setEnv("FAKE_RG_EXIT", QByteArray::number(exitCode));
        m_bin.setEnv("FAKE_RG_STDERR", error);
    }
    // Each run answers one match named after its query.
    void echoQueries()
    {
        m_bin.setEnv("FAKE_RG_ECHO", "1");
        m_bin.setEnv("FAKE_RG_EXIT", "0");
    }
    FakeToolBin& bin() { return m_bin; }

private:
    FakeToolBin m_bin;
    QTemporaryDir m_project;
};
