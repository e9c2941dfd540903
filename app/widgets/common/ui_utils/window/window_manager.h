#pragma once
// The window manager and the screen geometry as the start-up, the chrome and
// the close gate use them. QtWindowManager and QtScreenGeometry serve them for
// the host's main window; tests give fakes. Calls may throw; callers say what a
// failure means.

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct WindowOptions {
    QSize minimumSize;
    QColor backgroundColor;
    QString title;
    // Where the platform can: no visible title bar, the window buttons kept.
    bool titleBarHidden = false;
    bool windowButtonsVisible = true;
};

// Told when the user asks to close the window while closing is prevented.
class WindowManagerListener {
public:
    virtual ~WindowManagerListener() = default;
    virtual void onWindowClose() = 0;
};

class WindowManager {
public:
    virtual ~WindowManager() = default;

    // The application's window manager (the main window's), or none before the
    // entry set it up.
    static WindowManager* instance();
    static void setInstance(WindowManager* manager);

    virtual void ensureInitialized() = 0;
    virtual void waitUntilReadyToShow(const WindowOptions& options) = 0;
    // While set, a close request of the window goes to the listeners instead of
    // closing it.
    virtual void setPreventClose(bool prevent) = 0;
    virtual bool isPreventClose() const = 0;
    virtual bool isMinimized() const = 0;
    virtual void restore() = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
    virtual void setBounds(const QRect& bounds) = 0;
    virtual void setSize(const QSize& size) = 0;
    virtual bool isMaximized() const = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    // Lets the user move the window with the pressed mouse button.
    virtual void startDragging() = 0;
    virtual void destroy() = 0;

    void addListener(WindowManagerListener* listener);
    void removeListener(WindowManagerListener* listener);

    // Expires when the manager is destroyed: holders of a raw pointer check it
    // first (the manager may go before they do, as children of one window).
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }

protected:
    void notifyWindowClose();

private:
    std::vector<WindowManagerListener*> m_listeners;
    std::shared_ptr<const void> m_lifetime = std::make_shared<int>(0);
};

// One display as the screen service reports it.
struct DisplayInfo {
    QSize size;
    std::optional<QPoint> visiblePosition;
    std::optional<QSize> visibleSize;
};

class ScreenGeometry {
public:
    virtual ~ScreenGeometry() = default;
    // Throws when there is no display.
    virtual DisplayInfo primaryDisplay() = 0;
};
