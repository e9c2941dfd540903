#include "widgets/preview/preview_url_with_copy_screenshots.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/dialog/dialog_close_button.h"
#include "widgets/preview/preview_url_with_copy.h"

#include <QVBoxLayout>

namespace {

QWidget* rows()
{
    auto* page = new QWidget;
    page->setStyleSheet(QStringLiteral("background: %1;").arg(ThemeHelper::surface.css()));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(new PreviewUrlWithCopy(QStringLiteral("http://127.0.0.1:3850/")));
    auto* narrow = new PreviewUrlWithCopy(
        QStringLiteral("http://127.0.0.1:3851/dashboard/settings/notifications?tab=email&view=compact"));
    narrow->setFixedWidth(320);
    column->addWidget(narrow);
    auto* copied = new PreviewUrlWithCopy(QStringLiteral("http://127.0.0.1:3851"));
    copied->button()->click();
    column->addWidget(copied);
    column->addStretch(1);
    return page;
}

} // namespace

ScreenshotViews previewUrlWithCopyScreenshotViews()
{
    return {{QStringLiteral("preview-url-row"), [](QMainWindow*) { return rows(); }}};
}
