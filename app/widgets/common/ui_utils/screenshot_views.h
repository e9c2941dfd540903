#pragma once
// Views that `./dev screenshot NAME` can render, by name. The files that build
// them hand back such a list; only the entry layer registers them.

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class QMainWindow;
class QWidget;

using ScreenshotViewFactory = std::function<QWidget*(QMainWindow* window)>;
using ScreenshotViews = QList<QPair<QString, ScreenshotViewFactory>>;
