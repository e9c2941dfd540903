#pragma once
// The self-update. Stand-in until the self-update is built: it stays
// idle with no required version, and its operations complete at once.

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

enum class AppUpdatePhase { idle, updateRequired, waitingForAi, downloading, installing, relaunching, failed };

class ControllerAppUpdate : public QObject {
    Q_OBJECT
public:
    ControllerAppUpdate() = default;

    AppUpdatePhase phase() const { return m_phase; }
    double progress() const { return m_progress; }
    const QString& detailText() const { return m_detailText; }
    const std::optional<QString>& requiredVersion() const { return m_requiredVersion; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }

    void attachConfigListener();
    QCoro::Task<void> refreshUpdateRequirement();
    QCoro::Task<void> startUpdateFlow();
    void retryAfterFailure();

Q_SIGNALS:
    void changed();

private:
    AppUpdatePhase m_phase = AppUpdatePhase::idle;
    double m_progress = 0.0;
    QString m_detailText;
    std::optional<QString> m_requiredVersion;
    std::optional<QString> m_errorMessage;
};
