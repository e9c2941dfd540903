/*
 * Registers one view that shows the optimisation question over an otherwise empty page, using a
 * fixed sample message and a store of its own.
 */
#include "widgets/project_editor_view/ai_assistant/ai_prompt_optimization_screenshots.h"

#include "infra/locale/get_storage_helper.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/project_editor_view/ai_assistant/ai_prompt_optimization_confirm_dialog.h"

#include <QTimer>
#include <QWidget>

namespace {

QWidget* confirmView(QMainWindow*)
{
    auto* page = new QWidget;
    // A plain QWidget does not fill its background by default, so without this the surface colour
    // set below would not show.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, ThemeHelper::surface.toQColor());
    page->setPalette(palette);
    // A store of the view's own that is never opened: the sample keeps no choice.
    static GetStorageHelper sampleStore;
    // The short delay lets the page be returned and shown before a dialog opens over it. With the
    // page as context, the timer's call is dropped if the page is destroyed first.
    QTimer::singleShot(50, page, [page] {
        AiPromptOptimizationConfirmDialog::open(
            page,
            QStringLiteral("Optimizing this prompt uses about 1,240 tokens (x1.25). Your balance is 48,200 "
                           "tokens."),
            sampleStore);
    });
    return page;
}

} // namespace

ScreenshotViews aiPromptOptimizationScreenshotViews()
{
    ScreenshotViews views;
    views.emplaceBack(QStringLiteral("ai-optimize-confirm"), confirmView);
    return views;
}
