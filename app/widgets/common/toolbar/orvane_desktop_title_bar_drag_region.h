#pragma once
// Makes its child a handle of the window: dragging it moves the window, a
// double-click maximises the window or restores it. With `expand` it takes the
// free width of its row. OrvaneMacTrafficLightTitleStrip is an empty one 32 px
// high, for screens without a toolbar of their own.

#include <QWidget>

class WindowManager;

class OrvaneDesktopTitleBarDragRegion : public QWidget {
    Q_OBJECT
public:
    // `manager` none: the application's window manager.
    explicit OrvaneDesktopTitleBarDragRegion(QWidget* child, bool expand = false, QWidget* parent = nullptr,
                                             WindowManager* manager = nullptr);

    bool expand() const { return m_expand; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    WindowManager* manager() const;

    bool m_expand;
    bool m_pressed = false;
    WindowManager* m_manager;
};

class OrvaneMacTrafficLightTitleStrip : public OrvaneDesktopTitleBarDragRegion {
    Q_OBJECT
public:
    static constexpr int stripHeight = 32;

    explicit OrvaneMacTrafficLightTitleStrip(QWidget* parent = nullptr, WindowManager* manager = nullptr);
};
