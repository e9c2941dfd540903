// The servers of the program under hostile load, as a local attacker or bad
// luck would put it on them, all on 127.0.0.1:
//   flood     the embedded backend's callable endpoints taking 16 and then 128
//             parallel callers that each announce and send a 10 MiB body
//             without a token, then 16 with a valid token;
//   half-open 1,487 connections that never send a byte, then one real request;
//   preview   the preview's static server sending a 1 GiB file: one reader
//             taking it whole, then six slow readers at once.
// Prints, for each: this process's peak resident memory above what it held
// before (the kernel's high-water mark, reset before each), the answers, the
// times, and the longest time the event loop of the window's thread did not
// come back (a 1 ms timer's largest gap).
//
// The 1 GiB file is written under the system's temporary folder (real bytes,
// not a sparse file) and deleted before the program ends.

#include "firebase/local_backend.h"
#include "firebase/auth/local_account_registry.h"
#include "firebase/functions/callable_endpoint_server.h"
#include "infra/clock/app_store_clock.h"
#include "services/preview/static_site_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "bench_hostile_load: %s\n", qPrintable(what));
    std::exit(1);
}

double statusMiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// The peak resident memory from here on: the kernel's high-water mark is set
// back to what the process holds now.
double resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        fail(QStringLiteral("cannot reset the peak resident memory (/proc/self/clear_refs)"));
    clear.close();
    return statusMiB("VmRSS:");
}

// The longest time between two ticks of a 1 ms timer on this thread.
class StallMeter {
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longestNs = std::max(m_longestNs, now - m_lastNs);
            m_lastNs = now;
        });
        m_clock.start();
        m_timer.start();
    }
    double longestMs() const { return double(m_longestNs) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
};

int connectTo(quint16 port, int receiveLimitS = 30)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval limit{receiveLimitS, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends what the peer takes of `bytes`; stops when it stops taking them.
void sendAll(int fd, const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(std::min<qsizetype>(bytes.size() - sent, 1 << 20)),
                                 MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += n;
    }
}

// The status line of the answer, or what went wrong.
QByteArray statusLine(int fd)
{
    QByteArray received;
    char buffer[4096];
    while (!received.contains("\r\n")) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return received.isEmpty() ? QByteArray("(no answer)") : received;
        received.append(buffer, n);
    }
    return received.left(received.indexOf("\r\n"));
}

// Runs `work` on a thread of its own while this thread runs its event loop,
// where the servers' handlers run.
template <class Work>
auto whileServing(Work work)
{
    auto result = std::async(std::launch::async, std::move(work));
    while (result.wait_for(0ms) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return result.get();
}

QByteArray host(quint16 port) { return "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n"; }

// `callers` parallel posts of a 10 MiB JSON body; the answers counted by
// status line.
void flood(quint16 port, int callers, const QByteArray& authorization, const char* label)
{
    constexpr qsizetype bodySize = 10 * 1024 * 1024;
    QByteArray body = "{\"data\":{\"text\":\"" + QByteArray(bodySize - 20, 'a') + "\"}}";
    body.resize(bodySize, ' ');
    const QByteArray head = "POST /send-welcome-email HTTP/1.1\r\n" + host(port) + authorization +
                            "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                            "\r\n\r\n";
    const double before = resetPeak();
    StallMeter stall;
    QElapsedTimer timer;
    timer.start();
    const std::vector<QByteArray> answers = whileServing([&] {
        std::vector<std::future<QByteArray>> each;
        for (int caller = 0; caller < callers; ++caller)
            each.push_back(std::async(std::launch::async, [&] {
                const int fd = connectTo(port);
                if (fd < 0)
                    return QByteArray("(no connection)");
                sendAll(fd, head);
                sendAll(fd, body);
                QByteArray status = statusLine(fd);
                ::close(fd);
                return status;
            }));
        std::vector<QByteArray> all;
        for (auto& answer : each)
            all.push_back(answer.get());
        return all;
    });
    const qint64 ms = timer.elapsed();
    const double peak = statusMiB("VmHWM:");
    QMap<QByteArray, int> counted;
    for (const QByteArray& answer : answers)
        ++counted[answer];
    QStringList summary;
    for (auto it = counted.cbegin(); it != counted.cend(); ++it)
        summary << QStringLiteral("%1 x \"%2\"").arg(it.value()).arg(QString::fromLatin1(it.key()));
    std::printf("flood %-26s before %7.1f MiB  peak %7.1f MiB  (+%7.1f MiB)  %6lld ms  stall %6.1f ms  answers: %s\n",
                label, before, peak, peak - before, qlonglong(ms), stall.longestMs(), qPrintable(summary.join(", ")));
    std::fflush(stdout);
}

void halfOpen(quint16 port)
{
    constexpr int count = 1487;
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, count + 600);
    ::setrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < rlim_t(count + 600))
        fail(QStringLiteral("needs %1 open files").arg(count + 600));
    std::vector<int> silent;
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address); // in progress, never written to
        silent.push_back(fd);
    }
    QElapsedTimer timer;
    timer.start();
    const QByteArray status = whileServing([port] {
        const int fd = connectTo(port);
        if (fd < 0)
            return QByteArray("(no connection)");
        sendAll(fd, "HEAD / HTTP/1.1\r\n" + host(port) + "\r\n");
        QByteArray line = statusLine(fd);
        ::close(fd);
        return line;
    });
    const qint64 ms = timer.elapsed();
    for (const int fd : silent)
        ::close(fd);
    std::printf("half-open %d connections: the first real request answered in %lld ms (\"%s\")\n", count,
                qlonglong(ms), status.constData());
    std::fflush(stdout);
}

quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        fail(QStringLiteral("no free port"));
    return probe.serverPort();
}

// One reader of the whole file; `pauseUs` between 64 KiB reads (0: as fast
// as it can). Returns the bytes read.
qint64 readFile(quint16 port, qint64 pauseUs, qint64 limit)
{
    const int fd = connectTo(port);
    if (fd < 0)
        return -1;
    sendAll(fd, "GET /big.bin HTTP/1.1\r\n" + host(port) + "\r\n");
    std::vector<char> buffer(64 * 1024);
    qint64 total = 0;
    bool headSeen = false;
    QByteArray head;
    while (total < limit) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        if (!headSeen) {
            head.append(buffer.data(), n);
            const qsizetype end = head.indexOf("\r\n\r\n");
            if (end < 0)
                continue;
            headSeen = true;
            total += head.size() - end - 4;
        } else {
            total += n;
        }
        if (pauseUs > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(pauseUs));
    }
    ::close(fd);
    return total;
}

void preview()
{
    constexpr qint64 gib = 1024LL * 1024 * 1024;
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/orvane-preview-bench-XXXXXX"));
    if (!folder.isValid())
        fail(QStringLiteral("no temporary folder"));
    const QString path = folder.filePath(QStringLiteral("big.bin"));
    {
        QFile big(path);
        if (!big.open(QIODevice::WriteOnly))
            fail(QStringLiteral("cannot write ") + path);
        QByteArray block(8 * 1024 * 1024, '\0');
        for (qsizetype i = 0; i < block.size(); ++i)
            block[i] = char('a' + i % 26);
        for (qint64 written = 0; written < gib; written += block.size())
            if (big.write(block) != block.size())
                fail(QStringLiteral("cannot write the 1 GiB file (disk full?)"));
    }
    const quint16 port = freePort();
    std::unique_ptr<StaticSiteServer> server = startStaticSiteServer(port, [path](const StaticSiteRequest&) {
        StaticSiteAnswer answer;
        answer.contentType = "application/octet-stream";
        answer.file = path;
        return answer;
    });
    if (!server)
        fail(QStringLiteral("the preview's server did not start"));

    {
        const double before = resetPeak();
        StallMeter stall;
        QElapsedTimer timer;
        timer.start();
        const qint64 read = whileServing([port] { return readFile(port, 0, gib); });
        const qint64 ms = timer.elapsed();
        const double peak = statusMiB("VmHWM:");
        std::printf("preview 1 GiB, one reader    before %7.1f MiB  peak %7.1f MiB  (+%7.1f MiB)  %6lld ms (%.0f MiB/s)  "
                    "stall %6.1f ms  read %lld of %lld bytes\n",
                    before, peak, peak - before, qlonglong(ms), double(read) / (1024 * 1024) / (double(ms) / 1000),
                    stall.longestMs(), qlonglong(read), qlonglong(gib));
        std::fflush(stdout);
    }
    {
        // Six readers that take 64 KiB every 20 ms (about 3 MiB/s each) for
        // their first 64 MiB, while the server holds the rest for them.
        constexpr qint64 slowLimit = 64LL * 1024 * 1024;
        const double before = resetPeak();
        StallMeter stall;
        QElapsedTimer timer;
        timer.start();
        const std::vector<qint64> reads = whileServing([port] {
            std::vector<std::future<qint64>> each;
            for (int reader = 0; reader < 6; ++reader)
                each.push_back(std::async(std::launch::async, [port] { return readFile(port, 20000, slowLimit); }));
            std::vector<qint64> all;
            for (auto& read : each)
                all.push_back(read.get());
            return all;
        });
        const qint64 ms = timer.elapsed();
        const double peak = statusMiB("VmHWM:");
        qint64 total = 0;
        for (const qint64 read : reads)
            total += std::max<qint64>(read, 0);
        std::printf("preview 1 GiB, six slow      before %7.1f MiB  peak %7.1f MiB  (+%7.1f MiB)  %6lld ms  stall %6.1f ms  "
                    "read %lld MiB in all\n",
                    before, peak, peak - before, qlonglong(ms), stall.longestMs(), qlonglong(total / (1024 * 1024)));
        std::fflush(stdout);
    }
    server.reset();
    QFile::remove(path);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    if (!home.isValid())
        fail(QStringLiteral("no temporary folder"));
    {
        auto started = orvane::platform::firebase::LocalBackend::start({home.path(), appStoreClock()});
        if (!started.ok())
            fail(QStringLiteral("the backend did not start: ") + started.error());
        const std::shared_ptr<orvane::platform::firebase::LocalBackend> backend = started.value();
        const quint16 port = backend->endpoints().port();
        flood(port, 16, {}, "16 x 10 MiB, no token");
        flood(port, 128, {}, "128 x 10 MiB, no token");
        const QString uid = backend->accounts()->signIn("ada@example.com", "Ada", {}, "google.com").value().uid;
        const QByteArray bearer =
            "Authorization: Bearer " + backend->accounts()->issueIdToken(uid).value().token.toUtf8() + "\r\n";
        flood(port, 16, bearer, "16 x 10 MiB, valid token");
        halfOpen(port);
    }
    preview();
    return 0;
}
