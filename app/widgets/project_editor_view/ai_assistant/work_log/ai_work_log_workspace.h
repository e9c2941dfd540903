#pragma once
// What the work log needs of the IDE workbench: the project folder (file
// changes are de-duplicated against it, explore lines open files inside it)
// and opening a file: reveal it in the explorer, then open it in a tab.

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class ControllerIdeSession;

class AiWorkLogWorkspace : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual std::optional<QString> projectFolder() const = 0;
    // `relativePath` is inside the project folder (checked by the caller).
    virtual void revealAndOpen(const QString& relativePath) = 0;

Q_SIGNALS:
    void projectFolderChanged();
};

// The workbench of the session controller: its project folder, its explorer
// and its tabs.
std::unique_ptr<AiWorkLogWorkspace> ideSessionWorkLogWorkspace(ControllerIdeSession& session);
