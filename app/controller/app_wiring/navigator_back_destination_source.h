#pragma once
// The back destination of the running application: the navigator controller's
// mirrored route stack and the project controller's selected project. Tells of
// every change of either.

#include "infra/navigation/back_destination_source.h"

class ControllerNavigator;
class ControllerProject;

class NavigatorBackDestinationSource final : public BackDestinationSource {
    Q_OBJECT
public:
    NavigatorBackDestinationSource(ControllerNavigator& navigator, ControllerProject& project,
                                   QObject* parent = nullptr);

    // Over the application container's controllers; made on first use, kept for
    // the life of the application like the controllers themselves.
    static NavigatorBackDestinationSource& application();

    QStringList routeStack() const override;
    std::optional<QString> selectedProjectName() const override;

private:
    ControllerNavigator& m_navigator;
    ControllerProject& m_project;
};
