#pragma once
// What the agent's Firebase requests show the user outside the chat: a snack
// bar when a request needs them, and the Connect Firebase dialog of a project
// when a request needs a sign-in or a linked project. The program's start
// installs the window's side; without one nothing is shown and the dialog
// counts as not connected.

#include "model/project/project_model.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

class AiFirebaseUserSide {
public:
    virtual ~AiFirebaseUserSide() = default;
    virtual void showSnackBar(const QString& text) = 0;
    // Opens the dialog for the project (a second request for the same project
    // joins the open one) and answers whether it ended with a connection.
    virtual QCoro::Task<bool> showConnectDialog(ProjectModel project) = 0;

    static std::shared_ptr<AiFirebaseUserSide> installed();
    // Null installs the side that shows nothing.
    static void install(std::shared_ptr<AiFirebaseUserSide> side);
};
