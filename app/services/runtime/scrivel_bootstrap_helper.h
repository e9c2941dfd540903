#pragma once
// The editor core's start, once per process: every editor render box relies
// on it. Concurrent callers share one attempt; a failed attempt is reported
// (code 44993) and the next call tries again.

#include <QCoro/QCoroTask>

#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

class ScrivelBootstrapHelper {
public:
    static constexpr const char* initFailureCode = "44993";
    static constexpr const char* initFailurePlace = "ScrivelBootstrapHelper.EditorCoreBridge.init";

    // True when the core is ready.
    static QCoro::Task<bool> ensureInitialized();
    static bool isInitialized();
    static std::optional<QString> lastError();

    // The core's start and the error log, replaceable by tests.
    struct Hooks {
        std::function<QFuture<void>()> init;
        std::function<QCoro::Task<void>(QString code, QString place, QString text, QString stack)> report;
    };
    static void setHooks(Hooks hooks);
    static void resetForTesting();

    ScrivelBootstrapHelper() = delete;
};
