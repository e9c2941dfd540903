#include "process_launch.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orvane::process {

namespace {

const QString envProgram = QStringLiteral("/usr/bin/env");

// Owns descriptors until they are handed over.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int release()
    {
        const int f = fd;
        fd = -1;
        return f;
    }
};

bool makePipe(Fd& readEnd, Fd& writeEnd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    readEnd.fd = fds[0];
    writeEnd.fd = fds[1];
    return true;
}

void setNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

QString systemError(int error)
{
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not be in `buffer`.
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text);
}

// The host's environment with the given variables laid over it and the unset
// names left out, as the NAME=VALUE strings exec wants. Kept as bytes: the
// host's own entries pass through untouched whatever their encoding.
std::vector<std::string> childEnvironment(const QHash<QString, QString>& overlay, const QStringList& unset)
{
    std::vector<std::string> entries;
    QHash<QByteArray, QByteArray> given;
    for (auto it = overlay.begin(); it != overlay.end(); ++it)
        given.insert(it.key().toUtf8(), it.value().toUtf8());
    QSet<QByteArray> removed;
    for (const QString& name : unset)
        removed.insert(name.toUtf8());
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        const QByteArray name = eq ? QByteArray(*e, eq - *e) : QByteArray(*e);
        if (!given.contains(name) && !removed.contains(name))
            entries.emplace_back(*e);
    }
    for (auto it = given.begin(); it != given.end(); ++it)
        if (!removed.contains(it.key()))
            entries.push_back((it.key() + '=' + it.value()).toStdString());
    return entries;
}

class SpawnSetup {
public:
    SpawnSetup()
    {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // Own process group, default dispositions for every signal, empty mask.
    void isolate()
    {
        sigset_t all;
        sigset_t none;
        ::sigfillset(&all);
        ::sigemptyset(&none);
        ::posix_spawnattr_setsigdefault(&attributes, &all);
        ::posix_spawnattr_setsigmask(&attributes, &none);
        ::posix_spawnattr_setpgroup(&attributes, 0);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

int spawn(const QString& program, const QStringList& argv, const std::vector<std::string>* environment,
          SpawnSetup& setup, pid_t* pid)
{
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> argBytes;
    argBytes.reserve(argv.size());
    for (const QString& arg : argv)
        argBytes.push_back(arg.toUtf8());
    std::vector<char*> args;
    for (QByteArray& arg : argBytes)
        args.push_back(arg.data());
    args.push_back(nullptr);
    std::vector<char*> envp;
    if (environment) {
        for (const std::string& entry : *environment)
            envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
    }
    return ::posix_spawn(pid, path.constData(), &setup.actions, &setup.attributes, args.data(),
                         environment ? envp.data() : environ);
}

} // namespace

LaunchRequest launchRequestFromMap(const QVariantMap& map)
{
    LaunchRequest request;
    const QVariant executable = map.value(QStringLiteral("executable"));
    if (executable.typeId() == QMetaType::QString)
        request.executable = executable.toString();

    const QVariant arguments = map.value(QStringLiteral("arguments"));
    if (arguments.typeId() == QMetaType::QStringList) {
        request.arguments = arguments.toStringList();
    } else if (arguments.typeId() == QMetaType::QVariantList) {
        const QVariantList list = arguments.toList();
        QStringList texts;
        bool allTexts = true;
        for (const QVariant& item : list) {
            if (item.typeId() != QMetaType::QString) {
                allTexts = false;
                break;
            }
            texts << item.toString();
        }
        if (allTexts)
            request.arguments = texts;
    }

    const QVariant directory = map.value(QStringLiteral("workingDirectory"));
    if (directory.typeId() == QMetaType::QString)
        request.workingDirectory = directory.toString();

    const QVariant environment = map.value(QStringLiteral("environment"));
    if (environment.typeId() == QMetaType::QVariantMap) {
        const QVariantMap values = environment.toMap();
        QHash<QString, QString> overlay;
        bool allTexts = true;
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (it.value().typeId() != QMetaType::QString) {
                allTexts = false;
                break;
            }
            overlay.insert(it.key(), it.value().toString());
        }
        if (allTexts)
            request.environment = overlay;
    }
    const QVariant unset = map.value(QStringLiteral("unsetEnvironment"));
    if (unset.typeId() == QMetaType::QStringList) {
        request.unsetEnvironment = unset.toStringList();
    } else if (unset.typeId() == QMetaType::QVariantList) {
        for (const QVariant& name : unset.toList())
            if (name.typeId() == QMetaType::QString)
                request.unsetEnvironment.append(name.toString());
    }
    return request;
}

std::optional<ProgramLine> programLine(const LaunchRequest& request, QString* error)
{
    const QString& executable = request.executable;
    if (executable.isEmpty()) {
        *error = QStringLiteral("Missing executable");
        return std::nullopt;
    }
    ProgramLine line;
    if (executable.contains(QLatin1Char('/'))) {
        line.program = QDir::isAbsolutePath(executable) ? executable : QDir::current().absoluteFilePath(executable);
        line.argv << executable << request.arguments;
        return line;
    }
    // env would read a leading "-" as its own option and a "NAME=VALUE" as a
    // variable to set, running the next argument instead: such a name is refused.
    if (executable.startsWith(QLatin1Char('-')) || executable.contains(QLatin1Char('='))) {
        *error = QStringLiteral("Invalid executable name");
        return std::nullopt;
    }
    line.program = envProgram;
    line.argv << envProgram << executable << request.arguments;
    return line;
}

std::optional<LaunchedProcess> launchProcess(const LaunchRequest& request, StdinMode stdinMode, QString* error)
{
    const std::optional<ProgramLine> line = programLine(request, error);
    if (!line)
        return std::nullopt;

    Fd inRead, inWrite, outRead, outWrite, errRead, errWrite;
    if ((stdinMode == StdinMode::Pipe && !makePipe(inRead, inWrite)) || !makePipe(outRead, outWrite)
        || !makePipe(errRead, errWrite)) {
        *error = systemError(errno);
        return std::nullopt;
    }

    SpawnSetup setup;
    setup.isolate();
    if (stdinMode == StdinMode::Pipe)
        ::posix_spawn_file_actions_adddup2(&setup.actions, inRead.fd, STDIN_FILENO);
    else
        ::posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&setup.actions, outWrite.fd, STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&setup.actions, errWrite.fd, STDERR_FILENO);
    QByteArray directory;
    if (!request.workingDirectory.isEmpty()) {
        directory = QFile::encodeName(request.workingDirectory);
        ::posix_spawn_file_actions_addchdir_np(&setup.actions, directory.constData());
    }

    const bool ownEnvironment = request.environment || !request.unsetEnvironment.isEmpty();
    std::vector<std::string> environment;
    if (ownEnvironment)
        environment = childEnvironment(request.environment.value_or(QHash<QString, QString>()), request.unsetEnvironment);

    pid_t pid = -1;
    const int result = spawn(line->program, line->argv, ownEnvironment ? &environment : nullptr, setup, &pid);
    if (result != 0) {
        *error = systemError(result);
        return std::nullopt;
    }

    LaunchedProcess launched;
    launched.pid = pid;
    if (stdinMode == StdinMode::Pipe) {
        setNonBlocking(inWrite.fd);
        launched.stdinFd = inWrite.release();
    }
    setNonBlocking(outRead.fd);
    setNonBlocking(errRead.fd);
    launched.stdoutFd = outRead.release();
    launched.stderrFd = errRead.release();
    return launched;
}

std::optional<QByteArray> captureOutput(const QString& path, const QStringList& arguments)
{
    Fd outRead, outWrite;
    if (!makePipe(outRead, outWrite))
        return std::nullopt;
    SpawnSetup setup;
    setup.isolate();
    ::posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&setup.actions, outWrite.fd, STDOUT_FILENO);
    ::posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const QStringList argv = QStringList{path} + arguments;
    if (spawn(path, argv, nullptr, setup, &pid) != 0)
        return std::nullopt;
    outWrite.reset();
    QByteArray output;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(outRead.fd, buffer, sizeof buffer);
        if (n > 0)
            output.append(buffer, n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return output;
}

int terminationStatus(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return WTERMSIG(waitStatus);
    return 1;
}

} // namespace orvane::process
