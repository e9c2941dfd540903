#include "main/app_main.h"

#include <QMainWindow>
#include <QMap>
#include <QStringList>
#include <QWidget>

namespace {
QMap<QString, AppMain::ViewFactory>& screenshotViews()
{
    static QMap<QString, AppMain::ViewFactory> views;
    return views;
}
} // namespace

namespace AppMain {

void run(QMainWindow* window)
{
    if (!window->centralWidget())
        window->setCentralWidget(new QWidget(window));
}

void registerScreenshotView(const QString& name, ViewFactory factory)
{
    screenshotViews().insert(name, std::move(factory));
}

ViewFactory screenshotView(const QString& name)
{
    return screenshotViews().value(name);
}

QStringList screenshotViewNames()
{
    return screenshotViews().keys();
}

} // namespace AppMain
