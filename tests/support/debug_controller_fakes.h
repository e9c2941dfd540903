/*
 * Replaces the project folders, the web preview and the Flutter tool behind the debug controller,
 * and keeps much of what they were asked in public lists and counters. A web start announces its
 * session and logs a line before it waits on `gate`, so a test can look at or stop a half-started
 * run, then settle the gate to let it finish or fail. Browser launches and adapter starts answer
 * from fields the test sets.
 */
#pragma once
// Fakes of the debug controller's neighbours: project folders resolved from a
// table, a web preview whose start waits until the test lets it go (or
// fails) and whose browser, when the test names one, starts as a fake process
// with its arguments recorded, and a Flutter tool without an adapter.

#include "controller/debug_controller/debug_controller_dependencies.h"
#include "infra/async/shared_future.h"
#include "services/preview/dart_debug_adapter_client.h"

#include "support/fake_orvane_process.h"

#include <QMap>
#include <QStringList>

#include <functional>

#include <stdexcept>

class FakeDebugProjectRoots final : public DebugProjectRoots {
public:
    // Folder (as given, with "/") to the project folder it resolves to.
    QMap<QString, QString> roots;
    QList<FlutterDevice> devices;

    std::optional<QString> resolveSupportedProjectRoot(const QString& folder) override
    {
        // The lookup is exact: with only /p in the table, /p/lib resolves to nothing.
        if (roots.contains(folder))
            return roots.value(folder);
        return std::nullopt;
    }
    bool isFlutterType(const std::optional<QString>& typeId) override
    {
        // A missing type counts as Flutter. The id web_x gives false and any id without that
        // prefix gives true.
        return !typeId || !typeId->startsWith(QLatin1String("web_"));
    }
    QCoro::Task<QList<FlutterDevice>> connectedDevices() override
    {
        QList<FlutterDevice> listed = devices; // a copy: the member stays
        co_return listed;
    }
    QString openProjectName() override { return QStringLiteral("app"); }
    QCoro::Task<void> repairPubspecName(QString folder, QString projectName) override
    {
        // One line per call: folder /p and name app give "/p|app".
        renamed.append(folder + QLatin1Char('|') + projectName);
        co_return;
    }
    std::optional<QString> preparePreviewProject(const QString& folder, const QString& projectName) override
    {
        // Recorded before answering, so a call also counts when `previewEntry` is empty.
        prepared.append(folder + QLatin1Char('|') + projectName);
        return previewEntry;
    }
    void openFileAtLine(const QString& relativePath, int line, int column) override
    {
        opened.append(QStringLiteral("%1:%2:%3").arg(relativePath).arg(line).arg(column));
    }
    std::optional<QString> previewEntry = QStringLiteral("build/orvane_preview_main.dart");
    QStringList renamed;
    QStringList prepared;
    QStringList opened;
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
        // Borrowed from the caller: it may be used only while the host of the latest start still
        // lives.
        lastHost = &host;
        created = std::make_shared<FakeDebugWebSession>();
        // The host is told of the session before the wait, so it has heard of one even when the
        // start later fails.
        host.sessionCreated(created);
        host.appendLog(QStringLiteral("Serving"));
        auto waiting = gate.wait();
        const std::optional<bool> go = co_await waiting;
        // No value from the gate is treated like false. The error is kept in the task and reaches
        // the caller when it awaits.
        if (!go || !*go)
            throw std::runtime_error(failure.toStdString());
        std::shared_ptr<DebugWebSession> session = created; // a copy: the member stays
        co_return session;
    }
    // None: no browser is found.
    std::optional<QString> browser;
    // Grows in step with `browsers`: entry 0 holds the arguments of the first fake process. A
    // refused launch adds to neither.
    QList<QStringList> browserArguments;
    QList<std::shared_ptr<FakeOrvaneProcess>> browsers;

    std::optional<QString> resolveBrowserExecutable(PreviewTargetPlatform) override { return browser; }
    QCoro::Task<std::shared_ptr<OrvaneProcess>> startBrowser(QString, QStringList arguments) override
    {
        if (!browser)
            throw std::runtime_error("no browser in tests");
        browserArguments << arguments;
        browsers << std::make_shared<FakeOrvaneProcess>();
        std::shared_ptr<OrvaneProcess> started = browsers.last();
        co_return started;
    }
    QCoro::Task<void> terminate(std::shared_ptr<OrvaneProcess> process) override
    {
        process->kill(SIGTERM);
        co_return;
    }
    // The callback is dropped, so a closed tab is never reported.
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
                                                                      QString folder) override
    {
        // Without an `adapter` function the caller gets a null client, not an error.
        if (!adapter)
            co_return std::shared_ptr<DartDebugAdapterClient>();
        // If `adapter` is a coroutine lambda, its captures live in the member, so the member must
        // not be replaced while this start waits.
        auto starting = adapter(folder);
        co_return co_await starting;
    }
    // Starts the adapter for a folder; without it there is none.
    std::function<QCoro::Task<std::shared_ptr<DartDebugAdapterClient>>(QString folder)> adapter;
    QCoro::Task<void> releasePort(int port) override
    {
        releasedPorts.append(port);
        co_return;
    }
    // Stays as the test set it: a `pubGet` does not clear `packagesOutOfDate`.
    bool needsPubGet(const QString&) override { return packagesOutOfDate; }
    QCoro::Task<std::pair<int, QString>> pubGet(QString folder) override
    {
        pubGets.append(folder);
        co_return pubGetResult;
    }
    QList<int> releasedPorts;
    bool packagesOutOfDate = false;
    std::pair<int, QString> pubGetResult{0, QString()};
    QStringList pubGets;
};
