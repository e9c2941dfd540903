#pragma once
// The host's single main window. Setting it up registers the platform plugins
// and the process plugin, then starts the library inside the window.
//
// The window's own title-bar buttons get the pointing-hand cursor, again at
// every moment the window system may have reset their cursors: at set-up, on
// the next turn of the event loop, `cursorSettleDelay` after set-up, and
// after every resize or move of the window.

#include "title_bar_buttons.h"

#include <QMainWindow>

#include <chrono>
#include <memory>

namespace orvane::process {
class OrvaneSafeProcessPlugin;
}

namespace host {

class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    // The late second pass of the cursor, for a title bar laid out after set-up.
    static constexpr std::chrono::milliseconds cursorSettleDelay{350};
    // What the start left until its first screen is drawn (AfterFirstScreen)
    // begins at the latest this long after set-up, should no screen be routed
    // to (a start that renders one view for a screenshot).
    static constexpr std::chrono::milliseconds firstScreenPatience{5000};

    explicit MainWindow(QWidget* parent = nullptr);
    // `buttons` none: the platform's.
    explicit MainWindow(std::unique_ptr<TitleBarButtons> buttons, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Title, platform plugins, process plugin, then the library (which finds
    // every plugin registered when it starts).
    void setUp();

    orvane::process::OrvaneSafeProcessPlugin& processPlugin() const { return *m_processPlugin; }

    // Close, minimise and zoom in this order: a button the window lacks or
    // hides is skipped; any other gets one pointing-hand cursor rectangle
    // over its bounds in place of its cursor rectangles.
    void applyTrafficLightPointingHandCursor();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    std::shared_ptr<orvane::process::OrvaneSafeProcessPlugin> m_processPlugin;
    std::unique_ptr<TitleBarButtons> m_titleBarButtons;
};

} // namespace host
