#pragma once
// The client of the Flutter tool's debug adapter ("flutter debug_adapter"),
// spoken to with the Debug Adapter Protocol over the child's standard input
// and output.
//
// Requests are matched to responses by sequence number, each with its own
// time-out; a response that comes after its request timed out is ignored.
// Every reverse request of the adapter is refused. After stop() nothing more
// is sent and every request gives none at once; stop() acts only once.

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

class OrvaneProcess;

struct DapStackFrame {
    int id = 0;
    QString name;
    std::optional<QString> path;
    int line = 1;   // 1-based
    int column = 1; // 1-based

    // An object with an integer "id" and a text "name"; none otherwise.
    static std::optional<DapStackFrame> tryParse(const QVariant& value);
};

struct DapStoppedInfo {
    int threadId = 1;
    QString reason;
    bool isEntryStop() const { return reason == QLatin1String("entry"); }
};

struct DapVariable {
    QString value;
};

// One breakpoint kept by the debug controller.
struct DebugBreakpointModel {
    QString path;
    int line = 0;
    bool verified = false;
};

class DartDebugAdapterClient final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds initializeTimeout{20};
    static constexpr std::chrono::seconds launchTimeout{720};
    static constexpr std::chrono::seconds requestTimeout{10};
    static constexpr std::chrono::seconds terminateTimeout{4};
    static constexpr std::chrono::seconds disconnectTimeout{2};
    static constexpr std::chrono::seconds stopGrace{2};
    static const QString reverseRequestRefusal;

    // Starts `flutter debug_adapter` in `workingDirectory` and initialises it;
    // none when it cannot be started or does not confirm "initialize".
    static QCoro::Task<std::shared_ptr<DartDebugAdapterClient>> start(QMap<QString, QString> environment,
                                                                      QString flutterExecutable,
                                                                      QString workingDirectory);
    ~DartDebugAdapterClient() override;

    qint64 pid() const;
    bool isClosed() const { return m_closed; }

    // True when the adapter answered with success.
    QCoro::Task<bool> launch(QString workingDirectory, QString deviceId, QString program, QStringList toolArgs);
    QCoro::Task<void> configurationDone();
    // Line to verified flag, for as many lines as the answer covers.
    QCoro::Task<QMap<int, bool>> setBreakpoints(QString path, QList<int> lines);
    QCoro::Task<QList<DapStackFrame>> stackTrace(int threadId);
    QCoro::Task<std::optional<DapVariable>> evaluate(QString expression, std::optional<int> frameId = std::nullopt);
    QCoro::Task<void> continueThread(int threadId);
    QCoro::Task<void> hotRestart();
    // "terminate"; a "disconnect" only when no answer came at all.
    QCoro::Task<void> terminate();
    // Ends the adapter with its process tree; open requests give none.
    QCoro::Task<void> stop();

Q_SIGNALS:
    void initialized();
    void stopped(const DapStoppedInfo& info);
    void continued(int threadId);
    void terminated();
    void output(const QString& category, const QString& text);
    void breakpointVerified(const QString& path, const QMap<int, bool>& verifiedByLine);
    void vmServiceUri(const QString& uri);

private:
    struct State;
    explicit DartDebugAdapterClient(std::shared_ptr<OrvaneProcess> process);
    void listen();
    void onStdoutChunk(const QByteArray& chunk);
    void onStderrChunk(const QByteArray& chunk);
    void writeMessage(const nlohmann::ordered_json& message);
    // The whole response, or none: closed, timed out, or stopped meanwhile.
    QCoro::Task<std::optional<nlohmann::ordered_json>> sendRequest(std::string command,
                                                                   nlohmann::ordered_json arguments,
                                                                   std::chrono::milliseconds timeout);

    std::unique_ptr<State> m_state;
    bool m_closed = false;
};
