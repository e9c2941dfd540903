#pragma once
// The library's entry, called by the host once the QApplication and the main
// window exist and the platform plugins are registered.

#include <QString>

#include <functional>

class QMainWindow;
class QWidget;

namespace AppMain {

// Sets the library up inside the host's main window.
void run(QMainWindow* window);

// Views that `./dev screenshot NAME` can render. Screens and galleries register
// themselves; the host shows the one asked for and saves a PNG.
using ViewFactory = std::function<QWidget*(QMainWindow* window)>;
void registerScreenshotView(const QString& name, ViewFactory factory);
ViewFactory screenshotView(const QString& name);
QStringList screenshotViewNames();

} // namespace AppMain
