#pragma once
// The back action of a screen below the dashboard, handed to the screen before
// it exists: once bound to the built screen it leaves that screen through the
// navigator, which pops it and shows the screen below (the one its back button
// names). Unbound, or after the screen is gone, it names no page and the
// navigator goes to the dashboard.

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class NavigatorBackAction {
public:
    std::function<void()> callback() const;
    void bind(QObject* screen) const { *m_screen = screen; }

private:
    std::shared_ptr<QPointer<QObject>> m_screen = std::make_shared<QPointer<QObject>>();
};
