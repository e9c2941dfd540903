#pragma once
// What every managed-tool install shares: its progress record, the token
// through which a panel pauses, resumes or cancels it, and the two exceptions
// through which an install reports that the token stopped it.

#include "infra/async/shared_future.h"

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

class OrvaneProcess;
class QNetworkReply;

enum class RuntimeInstallPhase { downloading, extracting, configuring };

class RuntimeInstallProgress {
public:
    RuntimeInstallProgress(RuntimeInstallPhase phase, double fraction, qint64 receivedBytes = 0,
                           std::optional<qint64> totalBytes = std::nullopt, std::optional<QString> message = std::nullopt,
                           QString toolName = {});

    RuntimeInstallPhase phase() const { return m_phase; }
    double fraction() const { return m_fraction; }
    qint64 receivedBytes() const { return m_receivedBytes; }
    const std::optional<qint64>& totalBytes() const { return m_totalBytes; }
    const std::optional<QString>& message() const { return m_message; }
    // The tool the record is about ("Node.js"); empty for the Flutter SDK,
    // whose texts are the defaults.
    const QString& toolName() const { return m_toolName; }

    // The line shown under a component while its step runs.
    QString detailLabel() const;
    // Mebibytes with one decimal below 100, whole above: "45.0 MB", "100 MB".
    static QString formatMb(qint64 bytes);

    bool operator==(const RuntimeInstallProgress& other) const;
    size_t hash() const;

private:
    RuntimeInstallPhase m_phase;
    double m_fraction;
    qint64 m_receivedBytes;
    std::optional<qint64> m_totalBytes;
    std::optional<QString> m_message;
    QString m_toolName;
};

class RuntimeInstallCancelledException : public std::runtime_error {
public:
    RuntimeInstallCancelledException() : std::runtime_error("Runtime download cancelled.") {}
};

class RuntimeInstallPausedException : public std::runtime_error {
public:
    RuntimeInstallPausedException() : std::runtime_error("Runtime download paused.") {}
};

// A failed install step; shown as "Bad state: " + message.
class RuntimeInstallException : public std::runtime_error {
public:
    explicit RuntimeInstallException(const QString& message);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// One per install run. Running -> paused -> running, or -> cancelled for good.
// pause and cancel interrupt the step that runs now (its download and its
// child process); the step then reports the matching exception.
class RuntimeInstallCancelToken {
public:
    bool isCancelled() const { return m_cancelled; }
    bool isPaused() const { return m_paused; }

    void cancel();
    void pause();
    void resume();
    // Completes at once unless paused; then when resumed or cancelled.
    QCoro::Task<void> awaitResume();

    // The download and the child process of the running step. The token does
    // not own them; it only interrupts them.
    void setActiveClient(QNetworkReply* reply);
    void setActiveProcess(std::shared_ptr<OrvaneProcess> process) { m_activeProcess = std::move(process); }
    const std::shared_ptr<OrvaneProcess>& activeProcess() const { return m_activeProcess; }

    // Throws the cancelled exception, else the paused one, when set.
    void check() const;
    // A null token checks nothing.
    static void check(const std::shared_ptr<RuntimeInstallCancelToken>& token);

private:
    void interrupt();

    bool m_cancelled = false;
    bool m_paused = false;
    std::optional<SharedFuture<bool>> m_resume;
    QPointer<QObject> m_activeClient;
    std::shared_ptr<OrvaneProcess> m_activeProcess;
};
