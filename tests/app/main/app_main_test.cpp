#include "main/app_main.h"
#include "utils/custom_text_size/custom_text_size.h"
#include "utils/helper/theme_helper/theme_helper.h"
#include "utils/ui/theme/orvane_proxy_style.h"

#include "support/fake_clock.h"

#include <QApplication>
#include <QMainWindow>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

TEST(AppMain, RunPutsTheThemeOnTheApplicationAndRegistersTheKitGallery)
{
    QMainWindow window;
    AppMain::run(&window);

    EXPECT_NE(qobject_cast<OrvaneProxyStyle*>(QApplication::style()), nullptr);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), ThemeHelper::surface.toQColor());
    EXPECT_EQ(QApplication::font().families().value(0), QStringLiteral("Inter"));

    // Text sizes follow the main window's height.
    window.resize(900, 700);
    EXPECT_EQ(CustomTextSize::heightOf(), 700.0);
    EXPECT_NEAR(CustomTextSize::size10(), 8.4, 1e-9);

    AppMain::ViewFactory gallery = AppMain::screenshotView(QStringLiteral("kit-gallery"));
    ASSERT_TRUE(gallery);
    window.setCentralWidget(gallery(&window));
    window.resize(1440, 900);
    window.show();
    drainEvents();
    EXPECT_FALSE(window.grab().isNull());

    // Every push button in the gallery got the clickable cursor from the style.
    const QList<QPushButton*> buttons = window.findChildren<QPushButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    for (QPushButton* button : buttons)
        EXPECT_EQ(button->cursor().shape(), button->isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

} // namespace
