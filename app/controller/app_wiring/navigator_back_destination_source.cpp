/*
 * Answers from the navigator and project controllers at the moment of asking and keeps no copy, so
 * both must outlive this object. A change in either is passed on as the base class's own signal,
 * without telling which of the two moved.
 */
#include "controller/app_wiring/navigator_back_destination_source.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "controller/project_controller/controller_project.h"

NavigatorBackDestinationSource::NavigatorBackDestinationSource(ControllerNavigator& navigator,
                                                               ControllerProject& project, QObject* parent)
    : BackDestinationSource(parent), m_navigator(navigator), m_project(project)
{
    connect(&navigator, &ControllerNavigator::changed, this, &BackDestinationSource::changed);
    connect(&project, &ControllerProject::changed, this, &BackDestinationSource::changed);
}

NavigatorBackDestinationSource& NavigatorBackDestinationSource::application()
{
    // Made with new and never deleted, so no destructor runs for it at exit, when the controllers
    // it refers to may be gone.
    static NavigatorBackDestinationSource* source = new NavigatorBackDestinationSource(
        appContainer().read(navigatorController), appContainer().read(projectController));
    return *source;
}

QStringList NavigatorBackDestinationSource::routeStack() const
{
    return m_navigator.routeStack();
}

std::optional<QString> NavigatorBackDestinationSource::selectedProjectName() const
{
    const std::optional<ProjectModel>& project = m_project.selectedProject();
    if (!project)
        return std::nullopt;
    return project->name;
}
