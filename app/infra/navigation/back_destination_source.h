#pragma once
// What a back button reads to name its destination: the navigator's mirrored
// route stack and the selected project's name. It tells when either changes, so
// a toolbar can follow.

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class BackDestinationSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Bottom first.
    virtual QStringList routeStack() const = 0;
    virtual std::optional<QString> selectedProjectName() const = 0;

    // The destination's label and tooltip ("Back to " + label).
    QString label() const;
    QString tooltip() const;

Q_SIGNALS:
    void changed();
};
