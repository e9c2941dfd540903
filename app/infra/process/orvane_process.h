#pragma once
// OrvaneProcess: the handle of one running child process, the same whether the
// host's process plugin runs the child or the library started it itself.
//
// Invariants: each output stream ends exactly once, when the child has exited;
// the exit code completes exactly once, after both streams have ended; nothing
// is added to a stream after its end.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>

// One output stream of a child: byte chunks in the order read, then its end.
// Chunks that arrive before anybody listens are kept for the first listener.
// A chunk may end inside a UTF-8 sequence or a line.
class ProcessOutputStream final : public QObject {
    Q_OBJECT

public:
    using ChunkHandler = std::function<void(const QByteArray& chunk)>;

    // Sets the one listener: it gets the kept chunks at once, then each new one,
    // then `onDone` once at the end (at once when the stream has already ended).
    // Nothing reaches it after `context` (when given) is destroyed.
    void listen(QObject* context, ChunkHandler onChunk, std::function<void()> onDone = {});
    bool isClosed() const { return m_closed; }
    // True once the stream has ended; false when `limit` passed first.
    QCoro::Task<bool> waitClosed(std::chrono::milliseconds limit);

    // The process layer's side.
    void add(const QByteArray& chunk);
    void close();

Q_SIGNALS:
    void closed();

private:
    bool listenerAlive() const { return m_listening && (!m_hasContext || m_context); }

    QList<QByteArray> m_kept;
    bool m_closed = false;
    bool m_listening = false;
    bool m_hasContext = false;
    QPointer<QObject> m_context;
    ChunkHandler m_onChunk;
    std::function<void()> m_onDone;
};

class OrvaneProcess : public QObject {
    Q_OBJECT

public:
    ~OrvaneProcess() override;

    // The operating-system pid; 0 when the host reported none.
    qint64 pid() const { return m_pid; }
    ProcessOutputStream& standardOutput() { return m_stdout; }
    ProcessOutputStream& standardError() { return m_stderr; }

    bool hasExited() const { return m_exitCode.has_value(); }
    QCoro::Task<int> exitCode();
    // The exit code, or nothing when `limit` (application clock) passed first.
    QCoro::Task<std::optional<int>> exitCodeWithin(std::chrono::milliseconds limit);

    // Sends a signal (SIGTERM by default); see the implementations for whom it
    // reaches. Never fails.
    virtual bool kill(int signal = SIGTERM) = 0;
    // Writes the text as UTF-8 and a line feed to the child's input.
    virtual void writeln(const QString& text) = 0;
    // Writes the bytes, exactly as given, to the child's input.
    virtual void writeBytes(const QByteArray& bytes) = 0;
    // Closes the child's input; failures (a child that has ended) are ignored.
    virtual QCoro::Task<void> closeStdin() = 0;

Q_SIGNALS:
    void exited(int exitCode);

protected:
    explicit OrvaneProcess(qint64 pid = 0);
    void setPid(qint64 pid) { m_pid = pid; }
    // Ends both streams and completes the exit code; later calls change nothing.
    void finish(int exitCode);

private:
    qint64 m_pid = 0;
    ProcessOutputStream m_stdout;
    ProcessOutputStream m_stderr;
    std::optional<int> m_exitCode;
};
