/*
 * Filters events of the application object from construction to destruction, and swallows a quit
 * when the handler refuses it.
 */
#include "utils/helper/app_lifecycle/app_exit_request_filter.h"

#include <QCoreApplication>
#include <QEvent>

AppExitRequestFilter::AppExitRequestFilter(std::function<bool()> allowExit, QObject* parent)
    : QObject(parent), m_allowExit(std::move(allowExit))
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

AppExitRequestFilter::~AppExitRequestFilter()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool AppExitRequestFilter::eventFilter(QObject* watched, QEvent* event)
{
    // The handler is asked last, so it runs for real quit requests alone; without a handler every
    // quit passes.
    if (event->type() == QEvent::Quit && event->spontaneous() && watched == QCoreApplication::instance() && m_allowExit
        && !m_allowExit())
        return true;
    return QObject::eventFilter(watched, event);
}
