#include "widgets/popup/firebase_sign_in_screenshots.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/popup/firebase_sign_in_panel_widget.h"

#include <QMainWindow>
#include <QVBoxLayout>

namespace {

// The panel at the width of the create screen's Firebase step, on its ground.
QWidget* panelPage(const std::function<void(FirebaseSignInPanelWidget*)>& prepare = {})
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("firebaseSignInPage"));
    page->setStyleSheet(QStringLiteral("#firebaseSignInPage { background: %1; }").arg(ThemeHelper::surface.css()));
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    auto* panel = new FirebaseSignInPanelWidget(page);
    // The width the create screen's Firebase step gives it.
    panel->setFixedWidth(480);
    column->addWidget(panel, 0, Qt::AlignHCenter);
    column->addStretch(1);
    if (prepare)
        prepare(panel);
    return page;
}

} // namespace

ScreenshotViews firebaseSignInScreenshotViews()
{
    ScreenshotViews views;
    views.emplaceBack(QStringLiteral("firebase-sign-in"), [](QMainWindow*) { return panelPage(); });
    views.emplaceBack(QStringLiteral("firebase-sign-in-code"), [](QMainWindow*) {
        return panelPage([](FirebaseSignInPanelWidget* panel) { panel->showCodeEntry(); });
    });
    return views;
}
