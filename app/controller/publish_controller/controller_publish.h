#pragma once
// The publishing screen's controller and the site hosting controller. With the
// embedded backend nothing can be published, so both hold only where the
// screen starts; the hosting endpoints answer "unimplemented".

#include <QObject>

// The publishing screen's tabs; the screen opens on the site.
enum class PublishTab { site };

class ControllerPublish : public QObject {
    Q_OBJECT
public:
    ControllerPublish() = default;

    PublishTab tab() const { return m_tab; }

Q_SIGNALS:
    void changed();

private:
    PublishTab m_tab = PublishTab::site;
};

class ControllerHosting : public QObject {
    Q_OBJECT
public:
    ControllerHosting() = default;

Q_SIGNALS:
    void changed();
};
