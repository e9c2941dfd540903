#include "infra/logging/log_categories.h"
#include "infra/logging/log_file.h"

#include <QDebug>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstdio>
#include <utility>
#include <unistd.h>

namespace {

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// What the code writes to standard error while `work` runs.
template <class Work>
QByteArray standardErrorOf(Work work)
{
    QTemporaryDir folder;
    const QByteArray path = QFile::encodeName(folder.filePath("stderr.txt"));
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    FILE* capture = std::fopen(path.constData(), "w");
    dup2(fileno(capture), STDERR_FILENO);
    work();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::fclose(capture);
    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Developer output goes to the owner-only log file and not to the terminal;
// a new session keeps the last one's file beside its own.
TEST(LogFile, MessagesGoToTheOwnerOnlyFileAndNotToTheTerminal)
{
    QTemporaryDir home;
    const QString path = home.filePath("logs/orvane.log");
    QFile old(path);
    QDir().mkpath(home.filePath("logs"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the last session\n");
    old.close();

    const QByteArray terminal = standardErrorOf([&] {
        LogFile::install(path, false);
        qCWarning(lcAi).noquote() << "{\"turn\": \"a JSON dump of a turn\"}";
        qWarning() << "a plain warning";
        LogFile::uninstall();
    });
    EXPECT_TRUE(terminal.isEmpty()) << terminal.toStdString();
    const QString written = readText(path);
    EXPECT_TRUE(written.contains(" W orvane.ai: {\"turn\": \"a JSON dump of a turn\"}\n")) << qPrintable(written);
    EXPECT_TRUE(written.contains(" W a plain warning\n")) << qPrintable(written);
    EXPECT_EQ(readText(path + ".1"), "the last session\n");
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup | QFileDevice::WriteOther
                                               | QFileDevice::WriteGroup),
              QFileDevice::Permissions());
    EXPECT_TRUE(LogFile::installedPath().isEmpty());
}

// A new session keeps only the last one's file: the older kept one goes, as
// does one that an earlier removal, cut short, left set aside.
TEST(LogFile, ANewSessionKeepsOnlyTheLastSessionsFile)
{
    QTemporaryDir home;
    const QString folder = home.filePath("logs");
    const QString path = folder + "/orvane.log";
    QDir().mkpath(folder);
    for (const auto& [name, text] : {std::pair{path, "the last session\n"}, std::pair{path + ".1", "an older one\n"},
                                     std::pair{path + ".1.superseded", "left set aside\n"}}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    LogFile::install(path, false);
    LogFile::uninstall();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(readText(path + ".1"), "the last session\n");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"orvane.log.1"});
}

// Past its limit the file moves aside and a new one starts; a file that
// cannot be written sends the lines to the terminal rather than losing them.
TEST(LogFile, AFullFileMovesAsideAndAnUnwritableOneFallsBackToTheTerminal)
{
    QTemporaryDir home;
    const QString path = home.filePath("orvane.log");
    standardErrorOf([&] {
        LogFile::install(path, false, 200);
        for (int i = 0; i < 10; ++i)
            qWarning().noquote() << QStringLiteral("line %1 with some words to fill the file").arg(i);
        LogFile::uninstall();
    });
    EXPECT_LE(QFileInfo(path).size(), 200);
    EXPECT_LE(QFileInfo(path + ".1").size(), 200);
    EXPECT_TRUE(readText(path).contains("line 9"));

    QFile blocker(home.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder would be
    blocker.close();
    const QByteArray terminal = standardErrorOf([&] {
        LogFile::install(home.filePath("blocked/orvane.log"), false);
        qWarning() << "still said";
        LogFile::uninstall();
    });
    EXPECT_TRUE(terminal.contains("still said")) << terminal.toStdString();
}

TEST(LogFile, ALineNamesItsTimeTypeAndCategory)
{
    const QDateTime at(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC);
    QMessageLogContext context("file.cpp", 1, "function", "orvane.app");
    EXPECT_EQ(LogFile::formatLine(QtInfoMsg, context, "started", at), "2026-01-02T03:04:05.006Z I orvane.app: started");
    QMessageLogContext plain("file.cpp", 1, "function", "default");
    EXPECT_EQ(LogFile::formatLine(QtCriticalMsg, plain, "broken", at), "2026-01-02T03:04:05.006Z C broken");
}
