#pragma once
// The window's own standard title-bar buttons (close, minimise, zoom), as the
// main window reaches them to give them the pointing-hand cursor.
//
// A window has buttons of its own only where the program draws its title bar.
// Under X11 and Wayland the window manager decorates the host's window: its
// buttons lie outside the program, so this platform reports none and the
// main window has nothing to change.

#include <QRect>

#include <memory>
#include <optional>

class QWidget;

namespace host {

enum class TitleBarButton { close, miniaturize, zoom };

struct TitleBarButtonState {
    bool hidden = false;
    QRect bounds; // in the button's own coordinates
};

class TitleBarButtons {
public:
    virtual ~TitleBarButtons() = default;
    // None when the window has no such button.
    virtual std::optional<TitleBarButtonState> button(TitleBarButton which) = 0;
    // Discards the button's cursor rectangles and adds one over `bounds`
    // with the pointing-hand cursor.
    virtual void setPointingHandCursorRect(TitleBarButton which, const QRect& bounds) = 0;
};

// The buttons of `window` on this platform.
std::unique_ptr<TitleBarButtons> platformTitleBarButtons(QWidget& window);

} // namespace host
