#pragma once
// Counts the open workspace-exit modals: popup routes named
// "orvane.modal.workspace_exit" (the quit and leave confirmations). While one is
// open the offline layer stays away, so the user can still answer it. The count
// never goes below zero; full-page routes never count.

#include "infra/navigation_service/app_navigator.h"

#include <QObject>

class NavigationModalObserver : public QObject, public NavigatorObserver {
    Q_OBJECT
public:
    NavigationModalObserver() = default;

    int workspaceExitCount() const { return m_workspaceExitCount; }
    bool hasWorkspaceExitModal() const { return m_workspaceExitCount > 0; }

    void didPush(const RouteInfo& route, const std::optional<RouteInfo>& previous) override;
    void didPop(const RouteInfo& route, const std::optional<RouteInfo>& previous) override;
    void didRemove(const RouteInfo& route, const std::optional<RouteInfo>& previous) override;
    void didReplace(const std::optional<RouteInfo>& newRoute, const std::optional<RouteInfo>& oldRoute) override;

Q_SIGNALS:
    void workspaceExitCountChanged(int count);

private:
    static bool isWorkspaceExitModal(const RouteInfo& route);
    void onModalPushed(const RouteInfo& route);
    void onModalRemoved(const RouteInfo& route);

    int m_workspaceExitCount = 0;
};
