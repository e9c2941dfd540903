#pragma once
// The marketplace screen's controller. With the embedded backend there is no
// catalogue to list, so it holds nothing yet.

#include <QObject>

class ControllerMarketplace : public QObject {
    Q_OBJECT
public:
    ControllerMarketplace() = default;

Q_SIGNALS:
    void changed();
};
