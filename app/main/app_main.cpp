#include "main/app_main.h"

#include "utils/custom_text_size/custom_text_size.h"
#include "utils/helper/disk_space/disk_space_notice_helper.h"
#include "utils/ui/theme/orvane_application_theme.h"
#include "widgets/common/kit_gallery/kit_gallery_view.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"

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
    KitGalleryView::registerScreenshotViews();

    // Every snack bar of the window goes through its messenger; the disk-space
    // notice is one of them.
    OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::install(window);
    DiskSpaceNoticeHelper::setNoticeSink([messenger = QPointer<OrvaneScaffoldMessenger>(messenger)](const QString& message) {
        if (!messenger)
            return;
        OrvaneSnackBar notice;
        notice.content = message;
        messenger->showSnackBar(notice);
    });
    // Without the window's messenger the notice is printed again (unless a
    // later window's messenger took over meanwhile).
    static const QObject* noticeOwner = nullptr;
    noticeOwner = messenger;
    QObject::connect(messenger, &QObject::destroyed, [owner = static_cast<const QObject*>(messenger)] {
        if (noticeOwner != owner)
            return;
        noticeOwner = nullptr;
        DiskSpaceNoticeHelper::setNoticeSink({});
    });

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
