/*
 * Passes the session manager's request to end the session to a yes-or-no handler, and cancels it
 * when the handler refuses.
 */
#include "infra/app_lifecycle/app_exit_request_hook.h"

#include <QGuiApplication>
#include <QSessionManager>

AppExitRequestHook::AppExitRequestHook(std::function<bool()> allowExit, QObject* parent)
    : QObject(parent), m_allowExit(std::move(allowExit))
{
    // Without a QGuiApplication at this moment nothing is connected, and one created later is not
    // picked up.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
            if (!answerExitRequest())
                manager.cancel();
        });
}

bool AppExitRequestHook::answerExitRequest()
{
    // An empty handler lets the quit go on.
    return !m_allowExit || m_allowExit();
}
