#pragma once
// Fakes of the debug controller's neighbours: project folders resolved from a
// table, a web preview whose start waits until the test lets it go (or
// fails), and a Flutter tool without an adapter.

#include "controller/debug_controller/debug_controller_dependencies.h"
#include "infra/async/shared_future.h"
#include "services/preview/dart_debug_adapter_client.h"

#include <QMap>

#include <stdexcept>

class FakeDebugProjectRoots final : public DebugProjectRoots {
public:
    // Folder (as given, with "/") to the project folder it resolves to.
    QMap<QString, QString> roots;
    QList<FlutterDevice> devices;

    std::optional<QString> resolveSupportedProjectRoot(const QString& folder) override
    {
        if (roots.contains(folder))
            return roots.value(folder);
        return std::nullopt;
    }
    bool isFlutterType(const std::optional<QString>& typeId) override
    {
        return !typeId || !typeId->startsWith(QLatin1String("web_"));
    }
    QCoro::Task<QList<FlutterDevice>> connectedDevices() override
    {
        QList<FlutterDevice> listed = devices; // a copy: the member stays
        co_return listed;
    }
    QString openProjectName() override { return QStringLiteral("app"); }
};

class FakeDebugWebSession final : public DebugWebSession {
public:
    std::optional<QString> previewUrl() const override { return QStringLiteral("http://127.0.0.1:3850/"); }
    std::optional<qint64> buildProcessPid() const override { return std::nullopt; }
    QCoro::Task<void> stop() override
    {
        ++stops;
        co_return;
    }
    int stops = 0;
};

class FakeDebugWebPreview final : public DebugWebPreview {
public:
    // The start waits for this; settled with false it fails.
    SharedFuture<bool> gate;
    QString failure = QStringLiteral("Project folder not found");
    std::shared_ptr<FakeDebugWebSession> created;
    int starts = 0;
    WebDebugSessionHost* lastHost = nullptr;

    QCoro::Task<std::shared_ptr<DebugWebSession>> start(QString, PreviewTargetPlatform,
                                                        WebDebugSessionHost& host) override
    {
        ++starts;
        lastHost = &host;
        created = std::make_shared<FakeDebugWebSession>();
        host.sessionCreated(created);
        host.appendLog(QStringLiteral("Serving"));
        auto waiting = gate.wait();
        const std::optional<bool> go = co_await waiting;
        if (!go || !*go)
            throw std::runtime_error(failure.toStdString());
        std::shared_ptr<DebugWebSession> session = created; // a copy: the member stays
        co_return session;
    }
    std::optional<QString> resolveBrowserExecutable(PreviewTargetPlatform) override { return std::nullopt; }
    QCoro::Task<std::shared_ptr<OrvaneProcess>> startBrowser(QString, QStringList) override
    {
        throw std::runtime_error("no browser in tests");
    }
    QCoro::Task<void> terminate(std::shared_ptr<OrvaneProcess>) override { co_return; }
    void watchTab(PreviewTargetPlatform, const QString&, std::function<void()>) override {}
    void stopWatchingTabs() override {}
    QCoro::Task<bool> previewStillOpen(QString) override { co_return false; }
    QCoro::Task<void> closePreviewTabs(PreviewTargetPlatform, QString) override { co_return; }
};

class FakeDebugFlutterTool final : public DebugFlutterTool {
public:
    QCoro::Task<QString> resolveFlutterPath() override { co_return QStringLiteral("/sdk/bin/flutter"); }
    QCoro::Task<QMap<QString, QString>> processEnvironment() override { co_return QMap<QString, QString>{}; }
    QCoro::Task<std::shared_ptr<DartDebugAdapterClient>> startAdapter(QMap<QString, QString>, QString,
                                                                      QString) override
    {
        co_return std::shared_ptr<DartDebugAdapterClient>();
    }
    QCoro::Task<void> releasePort(int port) override
    {
        releasedPorts.append(port);
        co_return;
    }
    QList<int> releasedPorts;
};
