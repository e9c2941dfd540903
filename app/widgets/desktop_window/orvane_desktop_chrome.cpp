/*
 * Works out once, at construction, how much of the window's edge screens must leave free, and lets
 * a descendant find those margins by walking up its parents. The child fills the chrome without
 * any margin, so a screen has to ask for the padding and apply it itself.
 */
#include "widgets/desktop_window/orvane_desktop_chrome.h"

#include "widgets/common/ui_utils/window/desktop_window_helper.h"

#include <QVBoxLayout>

OrvaneDesktopChrome::OrvaneDesktopChrome(QWidget* child, QMargins windowPadding, QMargins windowViewPadding,
                                         QWidget* parent)
    : QWidget(parent)
{
    const int reserve = DesktopWindowHelper::windowButtonsReserve();
    // Both left sides must reach the reserve. With a reserve of 70, lefts of 80 and 70 stay as
    // given, while 80 and 0 send both margins through chromeSafePadding().
    const bool alreadyClear = windowPadding.left() >= reserve && windowViewPadding.left() >= reserve;
    m_padding = alreadyClear ? windowPadding : DesktopWindowHelper::chromeSafePadding(windowPadding);
    m_viewPadding = alreadyClear ? windowViewPadding : DesktopWindowHelper::chromeSafePadding(windowViewPadding);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
}

const OrvaneDesktopChrome* OrvaneDesktopChrome::of(const QWidget* context)
{
    for (const QWidget* w = context; w; w = w->parentWidget())
        if (auto* chrome = qobject_cast<const OrvaneDesktopChrome*>(w))
            return chrome;
    return nullptr;
}

QMargins OrvaneDesktopChrome::paddingOf(const QWidget* context)
{
    const OrvaneDesktopChrome* chrome = of(context);
    return chrome ? chrome->padding() : QMargins();
}

QMargins OrvaneDesktopChrome::viewPaddingOf(const QWidget* context)
{
    const OrvaneDesktopChrome* chrome = of(context);
    return chrome ? chrome->viewPadding() : QMargins();
}
