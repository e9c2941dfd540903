#include "infra/logging/log_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

namespace {

struct Sink {
    QMutex mutex;
    QString path;
    bool echo = false;
    qint64 sizeLimit = LogFile::defaultSizeLimit;
    QFile file;
    bool failed = false;
    QtMessageHandler previous = nullptr;
    bool installed = false;
};

Sink& sink()
{
    static Sink* s = new Sink(); // used until the process ends, by every thread
    return *s;
}

constexpr QFileDevice::Permissions ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions ownerOnlyFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                     | QFileDevice::ExeOwner;

void toStandardError(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

// The previous file becomes the ".1" one, replacing an older one. That older
// one is renamed out of the way and removed on a worker thread: removing a
// file waits for the disk where the file system discards freed blocks at once
// (a start would wait for it before its window); a rename does not.
void rotate(const QString& path)
{
    const QString kept = path + QStringLiteral(".1");
    const QString superseded = kept + QStringLiteral(".superseded");
    QFile::remove(superseded); // one a removal cut short left, seldom there
    const bool setAside = QFile::rename(kept, superseded);
    if (!setAside)
        QFile::remove(kept);
    QFile::rename(path, kept);
    if (setAside)
        (void)QtConcurrent::run([superseded] { QFile::remove(superseded); });
}

bool openFile(Sink& s)
{
    if (s.file.isOpen())
        return true;
    if (s.failed)
        return false;
    const QString folder = QFileInfo(s.path).absolutePath();
    if (!QDir().mkpath(folder)) {
        s.failed = true;
        return false;
    }
    QFile::setPermissions(folder, ownerOnlyFolder);
    s.file.setFileName(s.path);
    if (!s.file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        s.failed = true;
        return false;
    }
    s.file.setPermissions(ownerOnlyFile);
    return true;
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QByteArray line =
        LogFile::formatLine(type, context, message, QDateTime::currentDateTimeUtc()).toUtf8() + '\n';
    Sink& s = sink();
    bool written = false;
    {
        QMutexLocker lock(&s.mutex);
        if (openFile(s)) {
            if (s.file.size() + line.size() > s.sizeLimit) {
                s.file.close();
                rotate(s.path);
                openFile(s);
            }
            written = s.file.isOpen() && s.file.write(line) == line.size() && s.file.flush();
        }
    }
    if (!written || s.echo || type == QtFatalMsg)
        toStandardError(line);
}

} // namespace

namespace LogFile {

void install(const QString& path, bool echo, qint64 sizeLimit)
{
    Sink& s = sink();
    {
        QMutexLocker lock(&s.mutex);
        s.file.close();
        s.path = path;
        s.echo = echo;
        s.sizeLimit = sizeLimit;
        s.failed = false;
        // This session starts a file of its own; the last one's stays beside it.
        if (QFileInfo::exists(path))
            rotate(path);
    }
    const QtMessageHandler previous = qInstallMessageHandler(&handle);
    if (!s.installed) {
        s.previous = previous;
        s.installed = true;
    }
}

void uninstall()
{
    Sink& s = sink();
    if (!s.installed)
        return;
    qInstallMessageHandler(s.previous);
    QMutexLocker lock(&s.mutex);
    s.file.close();
    s.path.clear();
    s.installed = false;
    s.previous = nullptr;
}

QString installedPath()
{
    Sink& s = sink();
    QMutexLocker lock(&s.mutex);
    return s.installed ? s.path : QString();
}

QString formatLine(QtMsgType type, const QMessageLogContext& context, const QString& message, const QDateTime& at)
{
    char letter = 'D';
    switch (type) {
    case QtDebugMsg:
        letter = 'D';
        break;
    case QtInfoMsg:
        letter = 'I';
        break;
    case QtWarningMsg:
        letter = 'W';
        break;
    case QtCriticalMsg:
        letter = 'C';
        break;
    case QtFatalMsg:
        letter = 'F';
        break;
    }
    QString line = at.toUTC().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + QLatin1Char(letter) + QLatin1Char(' ');
    const QLatin1StringView category(context.category ? context.category : "default");
    if (category != QLatin1StringView("default"))
        line += category + QStringLiteral(": ");
    return line + message;
}

} // namespace LogFile
