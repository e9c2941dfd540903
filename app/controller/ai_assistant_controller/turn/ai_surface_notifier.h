#pragma once
// A change notifier of one fast-changing surface (the streamed message body,
// the editor's review decorations, the usage chip), so frequent updates there
// do not rebuild every listener of the assistant controller.

#include <QObject>

class AiSurfaceNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void notify() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();
};
