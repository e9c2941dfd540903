#include "widgets/common/ui_utils/window/qt_window_manager.h"
#include "infra/crash/guarded_scope.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <stdexcept>

namespace {
WindowManager* g_instance = nullptr;
}

WindowManager* WindowManager::instance()
{
    return g_instance;
}

void WindowManager::setInstance(WindowManager* manager)
{
    g_instance = manager;
}

void WindowManager::addListener(WindowManagerListener* listener)
{
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void WindowManager::removeListener(WindowManagerListener* listener)
{
    std::erase(m_listeners, listener);
}

void WindowManager::notifyWindowClose()
{
    const std::vector<WindowManagerListener*> listeners = m_listeners;
    for (WindowManagerListener* listener : listeners)
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
            listener->onWindowClose();
}

QtWindowManager::QtWindowManager(QWidget* window, QObject* parent) : QObject(parent), m_window(window)
{
    if (window)
        window->installEventFilter(this);
}

QtWindowManager::~QtWindowManager()
{
    if (WindowManager::instance() == this)
        WindowManager::setInstance(nullptr);
}

QWidget& QtWindowManager::requireWindow() const
{
    if (!m_window)
        throw std::runtime_error("the window is gone");
    return *m_window;
}

void QtWindowManager::ensureInitialized()
{
    requireWindow();
}

void QtWindowManager::waitUntilReadyToShow(const WindowOptions& options)
{
    QWidget& window = requireWindow();
    window.setMinimumSize(options.minimumSize);
    window.setWindowTitle(options.title);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, options.backgroundColor);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    // Linux window managers draw their own title bar and buttons; hiding the
    // bar would take the buttons with it, so the system frame stays.
}

void QtWindowManager::setPreventClose(bool prevent)
{
    m_preventClose = prevent;
}

bool QtWindowManager::isMinimized() const
{
    return requireWindow().isMinimized();
}

void QtWindowManager::restore()
{
    QWidget& window = requireWindow();
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
}

void QtWindowManager::show()
{
    requireWindow().show();
}

void QtWindowManager::focus()
{
    QWidget& window = requireWindow();
    window.raise();
    window.activateWindow();
}

void QtWindowManager::setBounds(const QRect& bounds)
{
    QWidget& window = requireWindow();
    // The bounds include the frame the window manager draws around the window.
    QMargins frame;
    if (QWindow* handle = window.windowHandle())
        frame = handle->frameMargins();
    window.setGeometry(bounds.marginsRemoved(frame));
}

void QtWindowManager::setSize(const QSize& size)
{
    requireWindow().resize(size);
}

bool QtWindowManager::isMaximized() const
{
    return requireWindow().isMaximized();
}

void QtWindowManager::maximize()
{
    requireWindow().showMaximized();
}

void QtWindowManager::unmaximize()
{
    requireWindow().showNormal();
}

void QtWindowManager::startDragging()
{
    if (QWindow* handle = requireWindow().windowHandle())
        handle->startSystemMove();
}

void QtWindowManager::destroy()
{
    QWidget& window = requireWindow();
    m_preventClose = false;
    window.close();
}

bool QtWindowManager::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Close && m_preventClose) {
        event->ignore();
        // Told after the event: the listeners open dialogs.
        GuardedScope::post(this, [this] { notifyWindowClose(); });
        return true;
    }
    return QObject::eventFilter(watched, event);
}

DisplayInfo QtScreenGeometry::primaryDisplay()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        throw std::runtime_error("no display is connected");
    const QRect available = screen->availableGeometry();
    return DisplayInfo{screen->geometry().size(), available.topLeft(), available.size()};
}
