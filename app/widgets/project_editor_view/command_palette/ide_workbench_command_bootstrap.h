#pragma once
// The IDE's 22 built-in commands, registered once per process ahead of any
// extension's, and what each does. Three of them (settings, cloud save,
// leaving the project) act on the screen and run only through
// runContextualCommand with the palette layer's callbacks; their own actions
// do nothing. Commands that need a project folder or an editor do nothing
// without one. The package commands ask for a name first and stop on none;
// their outcome is written to the IDE terminal by the dependency assist.

#include "services/ide/ide_command_registry.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class EditorControllers;

class IdeWorkbenchCommandBootstrap {
public:
    using ScreenAction = std::function<QCoro::Task<void>()>;

    // Registers the built-in commands over `controllers` and wires the
    // dependency assist to them, the first time only; without controllers
    // nothing is registered.
    static void ensureRegistered(std::shared_ptr<EditorControllers> controllers);
    static bool isContextualCommand(const QString& id);
    static QCoro::Task<void> runContextualCommand(QString id, ScreenAction leaveProject, ScreenAction openCloudSync,
                                                  ScreenAction openSettings);
    // The built-in commands in registration order.
    static QList<IdeCommandDefinition> builtInCommands();
    // The session's project folder; none when missing or empty, or before
    // the commands are registered.
    static std::optional<QString> projectRoot();
    // The package-name dialog over the application's navigator; none at once
    // without a navigator or a screen under it.
    static QCoro::Task<std::optional<QString>> askPackageName(QString actionLabel, QString hint, QString title);

    struct Testing {
        // Lets ensureRegistered register again (the registry is cleared apart).
        static void forgetRegistration();
    };

    IdeWorkbenchCommandBootstrap() = delete;
};
