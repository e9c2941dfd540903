/*
 * Records what the code under test asks of its window: most commands append a short word to one
 * shared list, so a test can check their order, while plain fields hold the state that the queries
 * return. The screen fake answers from a display the test supplies.
 */
#pragma once
// A window manager that records what is asked of it.

#include "widgets/common/ui_utils/window/window_manager.h"

#include <QStringList>

#include <functional>
#include <stdexcept>

class FakeWindowManager : public WindowManager {
public:
    void ensureInitialized() override { calls << "init"; }
    void waitUntilReadyToShow(const WindowOptions& o) override
    {
        options = o;
        calls << "ready";
    }
    void setPreventClose(bool prevent) override
    {
        preventClose = prevent;
        calls << (prevent ? "prevent close" : "allow close");
    }
    bool isPreventClose() const override { return preventClose; }
    bool isMinimized() const override { return minimized; }
    void restore() override
    {
        minimized = false;
        calls << "restore";
    }
    void show() override
    {
        calls << "show";
        // One-shot: with the flag set, the first show() leaves the window minimized and clears the
        // flag, so a show() after restore() stays restored.
        if (minimizeOnShow)
            minimized = true;
        minimizeOnShow = false;
    }
    void focus() override { calls << "focus"; }
    void setBounds(const QRect& r) override
    {
        // Thrown before anything is stored, so a refused call changes neither bounds nor calls;
        // the flag stays set until the test clears it.
        if (failBounds)
            throw std::runtime_error("bounds refused");
        bounds = r;
        calls << "bounds";
    }
    void setSize(const QSize& s) override
    {
        size = s;
        calls << "size";
    }
    bool isMaximized() const override { return maximized; }
    // Not logged; only the flag shows it.
    void maximize() override { maximized = true; }
    void unmaximize() override { maximized = false; }
    void startDragging() override { calls << "drag"; }
    void destroy() override { calls << "destroy"; }

    void requestClose() { notifyWindowClose(); }

    QStringList calls;
    WindowOptions options;
    bool preventClose = false, minimized = false, minimizeOnShow = false, failBounds = false, maximized = false;
    QRect bounds;
    QSize size;
};

class FakeScreenGeometry : public ScreenGeometry {
public:
    DisplayInfo primaryDisplay() override
    {
        // Empty until a test sets it, so by default asking for the display throws.
        if (!display)
            throw std::runtime_error("no display");
        return *display;
    }
    std::optional<DisplayInfo> display;
};
