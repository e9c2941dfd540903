#include "main/app_main.h"

#include "utils/custom_text_size/custom_text_size.h"
#include "utils/helper/pickers/native_chooser.h"
#include "utils/ui/pickers/file_dialog_chooser.h"
#include "utils/ui/theme/orvane_application_theme.h"
#include "widgets/common/kit_gallery/kit_gallery_view.h"
#include "widgets/common/kit_gallery/kit_toolbar_view.h"

#include <QMainWindow>
#include <QMap>
#include <QPointer>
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
    OrvaneApplicationTheme::install();
    CustomTextSize::setHeightSource([guard = QPointer<QMainWindow>(window)] { return guard ? guard->height() : 0.0; });
    NativeChooser::install(std::make_shared<FileDialogChooser>());
    registerScreenshotView(QStringLiteral("kit-gallery"), [](QMainWindow*) { return new KitGalleryView; });
    registerScreenshotView(QStringLiteral("kit-toolbar"), [](QMainWindow*) { return new KitToolbarView; });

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
