#pragma once
// A scripted neighbourhood for the update controller: versions and the
// installer's link set by the test, a switch for the assistant's pending work,
// a config signal the test fires, an in-memory changelog record, and an
// installer that either runs a script of progress reports and completes or
// fails, or waits until the test releases it.

#include "controller/app_update_controller/app_update_neighbours.h"

#include <QObject>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

class FakeAppUpdateConfigSignal : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void changed();
};

class FakeAppUpdateNeighbours : public AppUpdateNeighbours {
public:
    QString installed = QStringLiteral("1.4.2");
    QString required = QStringLiteral("1.4.2");
    QString link = QStringLiteral("https://updates.test/orvane.tar.gz");
    QString sha256 = QString(64, QLatin1Char('a'));
    qint64 size = 0;
    bool aiBusy = false;
    int trafficMarks = 0;
    std::optional<QString> changelogSeen;
    FakeAppUpdateConfigSignal config;

    // The installer: these reports, then this failure (none: success).
    std::vector<std::pair<double, QString>> reports;
    std::function<void()> failWith;
    // When set, downloadAndInstall waits after its reports until release().
    bool hold = false;
    int installs = 0;
    int relaunches = 0;
    std::function<void()> relaunchFails;
    QString lastLink;
    QString lastSha256;
    qint64 lastSize = -1;

    void release()
    {
        if (auto handle = std::exchange(m_held, {}))
            handle.resume();
    }
    bool isHeld() const { return bool(m_held); }

    QString currentVersion() override { return installed; }
    QString requiredVersion() override { return required; }
    QString downloadUrl() override { return link; }
    QString downloadSha256() override { return sha256; }
    qint64 downloadSize() override { return size; }
    bool hasPendingChatTurnWork() override { return aiBusy; }
    void markOnlineFromTraffic() override { ++trafficMarks; }
    QMetaObject::Connection listenToConfig(QObject* context, std::function<void()> listener) override
    {
        return QObject::connect(&config, &FakeAppUpdateConfigSignal::changed, context, std::move(listener));
    }
    std::optional<QString> lastChangelogSeenVersion() override { return changelogSeen; }
    void setLastChangelogSeenVersion(const QString& version) override { changelogSeen = version; }
    QCoro::Task<void> downloadAndInstall(QString link, QString sha, qint64 bytes,
                                         AppUpdateProgressCallback onProgress) override
    {
        ++installs;
        lastLink = link;
        lastSha256 = sha;
        lastSize = bytes;
        for (const auto& [fraction, detail] : reports)
            onProgress(fraction, detail);
        if (hold) {
            struct Held {
                FakeAppUpdateNeighbours* self;
                bool await_ready() const noexcept { return false; }
                void await_suspend(std::coroutine_handle<> handle) { self->m_held = handle; }
                void await_resume() const noexcept {}
            };
            co_await Held{this};
        }
        if (failWith)
            failWith();
    }
    void relaunchApp() override
    {
        ++relaunches;
        if (relaunchFails)
            relaunchFails();
    }

private:
    std::coroutine_handle<> m_held;
};
