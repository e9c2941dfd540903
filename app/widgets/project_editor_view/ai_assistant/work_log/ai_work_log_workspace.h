#pragma once
// What the work log needs of the IDE workbench: the project folder (file
// changes are de-duplicated against it, explore lines open files inside it)
// and opening a file: reveal it in the explorer, then open it in a tab.

#include <QObject>
#include <QString>

#include <optional>

class AiWorkLogWorkspace : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The workbench of the application.
    static AiWorkLogWorkspace& application();

    virtual std::optional<QString> projectFolder() const = 0;
    // `relativePath` is inside the project folder (checked by the caller).
    virtual void revealAndOpen(const QString& relativePath) = 0;

Q_SIGNALS:
    void projectFolderChanged();
};
