#pragma once
// The profile menu of the dashboard's top bar. Stand-in until the account
// issue's menu lands: the user's initial in a round button whose menu holds
// "Sign out".

#include <QToolButton>

#include <functional>

class DashboardProfileMenuWidget : public QToolButton {
    Q_OBJECT
public:
    DashboardProfileMenuWidget(const QString& displayName, std::function<void()> onSignOut, QWidget* parent = nullptr);
};
