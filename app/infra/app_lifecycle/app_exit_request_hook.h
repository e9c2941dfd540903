#pragma once
// The platform's question whether the application may quit now (on this
// desktop, the session manager's at log-out) goes to a handler while this
// hook lives. A refused request is cancelled, and the handler is expected to
// run its own way out. The application's own quits are not requests and are
// never asked about.

#include <QObject>

#include <functional>

class AppExitRequestHook final : public QObject {
public:
    explicit AppExitRequestHook(std::function<bool()> allowExit, QObject* parent = nullptr);

    // The answer to one request: true lets the quit go on.
    bool answerExitRequest();

private:
    std::function<bool()> m_allowExit;
};
