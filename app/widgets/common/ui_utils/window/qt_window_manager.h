#pragma once
// The window manager and screen geometry of a Qt top-level window: the host's
// main window and the primary screen's work area.

#include "widgets/common/ui_utils/window/window_manager.h"

#include <QObject>
#include <QPointer>

class QWidget;

class QtWindowManager final : public QObject, public WindowManager {
    Q_OBJECT
public:
    explicit QtWindowManager(QWidget* window, QObject* parent = nullptr);
    ~QtWindowManager() override;

    QWidget* window() const { return m_window; }

    void ensureInitialized() override;
    void waitUntilReadyToShow(const WindowOptions& options) override;
    void setPreventClose(bool prevent) override;
    bool isPreventClose() const override { return m_preventClose; }
    bool isMinimized() const override;
    void restore() override;
    void show() override;
    void focus() override;
    void setBounds(const QRect& bounds) override;
    void setSize(const QSize& size) override;
    bool isMaximized() const override;
    void maximize() override;
    void unmaximize() override;
    void startDragging() override;
    void destroy() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& requireWindow() const;

    QPointer<QWidget> m_window;
    bool m_preventClose = false;
};

class QtScreenGeometry final : public ScreenGeometry {
public:
    DisplayInfo primaryDisplay() override;
};
