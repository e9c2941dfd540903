#pragma once
// Runs the start-up work again, without the start view, and routes by the
// application state (a gate screen that wants to start over calls it with the
// application's helper, ApplicationStartUp::helper()).

#include <QCoro/QCoroTask>

class InitAppHelper;

class RestartApp {
public:
    // Nothing happens while no navigator is shown.
    static QCoro::Task<void> restart(InitAppHelper& helper);

    RestartApp() = delete;
};
