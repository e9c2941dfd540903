#include "title_bar_buttons.h"

namespace host {

namespace {

// The window manager's frame: no button belongs to the window.
class WindowManagerDecoratedButtons final : public TitleBarButtons {
public:
    std::optional<TitleBarButtonState> button(TitleBarButton) override { return std::nullopt; }
    void setPointingHandCursorRect(TitleBarButton, const QRect&) override {}
};

} // namespace

std::unique_ptr<TitleBarButtons> platformTitleBarButtons(QWidget&)
{
    return std::make_unique<WindowManagerDecoratedButtons>();
}

} // namespace host
