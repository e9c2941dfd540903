#pragma once
// Holds the platform's requests to quit the application (the quit event the
// window system delivers) up to a handler while this filter lives: the handler
// answers whether the quit may go on now; a refused quit is dropped, and the
// handler is expected to run its own way out. The application's own quits
// (the orderly shutdown, a finished screenshot) are not requests and pass.

#include <QObject>

#include <functional>

class AppExitRequestFilter final : public QObject {
public:
    explicit AppExitRequestFilter(std::function<bool()> allowExit, QObject* parent = nullptr);
    ~AppExitRequestFilter() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool()> m_allowExit;
};
