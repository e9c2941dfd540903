#pragma once
// The home screen of a signed-in user whose profile is complete: the top bar
// (brand, search, wallet chip, toolbar rail, profile menu), the project grid
// with the new-project tile in front, paging, and the feedback button. The
// list, its paging and its search belong to ControllerDashboard.

#include "model/account/user_role.h"
#include "model/project/project_model.h"
#include "view/dashboard_view/dashboard_view_neighbours.h"

#include <QCoro/QCoroTask>

#include <QFont>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class ControllerDashboard;
class DashboardGridWidget;
class DashboardProfileMenuWidget;
class OrvaneSearchTextField;
class OrvaneWindowsToolbarWindowControls;
class ProjectCardWidget;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

class DashboardView : public QWidget {
    Q_OBJECT
public:
    static constexpr int pagingThreshold = 280;

    using Viewer = DashboardAccount::Viewer;

    enum class Body { banned, loading, noResults, projects };

    static Body chooseBody(bool banned, bool isLoading, bool listEmpty, bool searchActive, bool isSearching);
    static bool showsUsersButton(UserRole role);
    static bool showsSalesButton(UserRole role);
    static bool canLoadExistingProject(UserRole role);
    static bool canChooseLocalProjectDelete(UserRole role);
    static QString heroSubtitle(int projectCount);
    static bool shouldLoadMore(int maximumScroll, int position, bool isLoading, bool isLoadingMore, bool hasMore);

    DashboardView(ControllerDashboard& controller, DashboardViewNeighbours neighbours, QWidget* parent = nullptr);
    ~DashboardView() override;
    static DashboardView* create();
    // Begins on a worker what the page's construction needs: the brand's logo drawn, the
    // icon font added.
    static void prepare();
    // The text styles the page's first frame lays out, for setting them up
    // ahead of its build (TextStyleWarmup).
    static QList<QFont> firstFrameTextStyles();

    Body body() const { return m_body; }
    OrvaneSearchTextField* searchField() const { return m_search; }
    // The cards built so far (those near the visible part of the grid).
    QList<ProjectCardWidget*> cards() const;
    DashboardGridWidget* grid() const { return m_grid; }
    QWidget* toolbarButton(const QString& tooltip) const;
    QScrollArea* scrollArea() const { return m_scroll; }
    // None until the list first offers more.
    QPushButton* loadMoreButton() const { return m_loadMore; }
    OrvaneWindowsToolbarWindowControls* windowControls() const { return m_windowControls; }
    DashboardProfileMenuWidget* profileMenu() const { return m_profileMenu; }
    bool isOpeningProject() const { return m_isOpeningProject; }
    void setOpeningProject(bool opening);
    // One open at a time: a tap while one runs is ignored.
    void openProject(const ProjectModel& project);
    // The first load and the badge listeners; the view runs it once its first
    // frame is drawn.
    void bootstrap();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Viewer viewer() const;
    void rebuild();
    void rebuildCards();
    QCoro::Task<void> bootstrapAfterFrame();
    // The body's page, built when first shown (the projects page is built
    // with the view).
    QWidget* bodyPage(Body body);
    QWidget* buildTile(int index);
    void releaseTile(QWidget* tile);
    void updateVisibleArea();
    void onScroll();
    QWidget* buildTopBar();
    // At `index` of the rail's row; -1 puts it last.
    QToolButton* addToolbarButton(QWidget* rail, const QString& tooltip, const QString& icon,
                                  std::function<void()> action, int index = -1);
    // Shows the paging spinner and the load-more row, or hides them; each is
    // made when first shown.
    void showPaging(bool spinning, bool offersMore);

    ControllerDashboard& m_controller;
    DashboardViewNeighbours m_neighbours;
    Body m_body = Body::projects;
    bool m_didBootstrap = false;
    bool m_bootstrapWaiting = false;
    bool m_isOpeningProject = false;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_bannedPage = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_bodies = nullptr;
    QStackedWidget* m_bodyStack = nullptr;
    QWidget* m_projectsPage = nullptr;
    QPointer<QWidget> m_loadingPage;
    QPointer<QWidget> m_noResultsPage;
    OrvaneSearchTextField* m_search = nullptr;
    QLabel* m_heroSubtitle = nullptr;
    QScrollArea* m_scroll = nullptr;
    DashboardGridWidget* m_grid = nullptr;
    QVBoxLayout* m_scrolledColumn = nullptr;
    QPushButton* m_loadMore = nullptr;
    QWidget* m_loadMoreRow = nullptr;
    QWidget* m_pagingSpinner = nullptr;
    QWidget* m_rail = nullptr;
    QToolButton* m_usersButton = nullptr;
    QToolButton* m_salesButton = nullptr;
    QToolButton* m_notificationsButton = nullptr;
    QToolButton* m_supportButton = nullptr;
    QWidget* m_invitationDot = nullptr;
    // Whether the Notifications and Support icons are drawn in the accent colour.
    bool m_notificationsLit = false;
    bool m_supportLit = false;
    QWidget* m_supportDot = nullptr;
    QWidget* m_fab = nullptr;
    OrvaneWindowsToolbarWindowControls* m_windowControls = nullptr;
    DashboardProfileMenuWidget* m_profileMenu = nullptr;
    // The built cards by project id, and what they were built from.
    QHash<QString, QPointer<ProjectCardWidget>> m_cards;
    QList<ProjectModel> m_tileProjects;
    QPointer<QWidget> m_createTile;
};
