#pragma once
// What the assistant's pieces need of the controller that composes them: the
// open project and the signed-in user's role (which the controller has from
// its neighbours), and the assistant's change notification.

#include "model/account/user_role.h"
#include "model/project/project_model.h"

#include <optional>

class AiAssistantHost {
public:
    virtual ~AiAssistantHost() = default;

    // The project open in the editor, none without one.
    virtual std::optional<ProjectModel> selectedProject() const = 0;
    // The signed-in user's role, none while nobody is signed in.
    virtual std::optional<UserRole> userRole() const = 0;
    // At most one change notification per pass of the event loop.
    virtual void notifyUi() = 0;
    // At once (chat switches, closed tabs).
    virtual void notifyUiImmediate() { notifyUi(); }

protected:
    AiAssistantHost() = default;
    AiAssistantHost(const AiAssistantHost&) = default;
    AiAssistantHost& operator=(const AiAssistantHost&) = default;
};
