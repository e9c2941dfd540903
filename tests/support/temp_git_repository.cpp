/*
 * Builds real git histories by running the git program in a temporary folder, with the settings
 * variables of the whole test process swapped for the builder's lifetime. Child processes inherit
 * that environment, so code under test that starts git is shielded as well. Builders that overlap
 * must be destroyed in reverse order, or the saved values are put back wrongly.
 */
#include "support/temp_git_repository.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Sets the variable, or unsets it for nullopt, and answers the former state in the same form, so
// restoring is a second call with that answer. A variable set to nothing stays distinct from an
// unset one.
std::optional<QByteArray> swapEnv(const char* name, const std::optional<QByteArray>& value)
{
    std::optional<QByteArray> before;
    if (qEnvironmentVariableIsSet(name))
        before = qgetenv(name);
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
    return before;
}

} // namespace

TempGitRepository::TempGitRepository(bool init)
{
    m_globalBefore = swapEnv("GIT_CONFIG_GLOBAL", QByteArray("/dev/null"));
    m_noSystemBefore = swapEnv("GIT_CONFIG_NOSYSTEM", QByteArray("1"));
    EXPECT_TRUE(m_dir.isValid());
    if (!init)
        return;
    // The identity goes into the repository's own configuration, since the global one is hidden
    // and a commit needs a name and an email.
    git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    git({QStringLiteral("config"), QStringLiteral("user.name"), QStringLiteral("Tester")});
    git({QStringLiteral("config"), QStringLiteral("user.email"), QStringLiteral("tester@example.invalid")});
    git({QStringLiteral("config"), QStringLiteral("commit.gpgsign"), QStringLiteral("false")});
}

TempGitRepository::~TempGitRepository()
{
    swapEnv("GIT_CONFIG_GLOBAL", m_globalBefore);
    swapEnv("GIT_CONFIG_NOSYSTEM", m_noSystemBefore);
}

TempGitRepository& TempGitRepository::write(const QString& relative, const QByteArray& bytes)
{
    const QString file = path(relative);
    QDir().mkpath(QFileInfo(file).absolutePath());
    // WriteOnly truncates, so writing an existing path replaces its content.
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly)) << qPrintable(file);
    out.write(bytes);
    return *this;
}

TempGitRepository& TempGitRepository::remove(const QString& relative)
{
    EXPECT_TRUE(QFile::remove(path(relative))) << qPrintable(relative);
    return *this;
}

QString TempGitRepository::commit(const QString& message)
{
    // -A stages deletions too, so a remove() before this is part of the commit. With nothing
    // changed, git commit exits with 1 and the test fails.
    git({QStringLiteral("add"), QStringLiteral("-A")});
    git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), message});
    return head();
}

QString TempGitRepository::git(const QStringList& args) const
{
    QProcess process;
    process.setWorkingDirectory(root());
    process.start(QStringLiteral("git"), args);
    // Closing the input gives a git command that reads it an end of file instead of a wait until
    // the time-out.
    process.closeWriteChannel();
    const bool finished = process.waitForFinished(30000);
    // An expectation does not stop the test: after a failure the caller still gets whatever was
    // printed, untrimmed.
    EXPECT_TRUE(finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        << "git " << qPrintable(args.join(QLatin1Char(' '))) << ": " << process.readAllStandardError().constData();
    return QString::fromUtf8(process.readAllStandardOutput());
}
