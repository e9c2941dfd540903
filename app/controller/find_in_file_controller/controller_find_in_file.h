#pragma once
// The IDE's find-in-file state: which editor's find controller the find bar
// of the code pane works on, and whether the bar shows (it mirrors that find
// controller's activity). The focused editor binds its find controller here.

#include "services/scrivel/find_controller.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

class ControllerFindInFile : public QObject {
    Q_OBJECT
public:
    ControllerFindInFile() = default;

    void bindScriv(FindController* findController)
    {
        if (findController == m_bound)
            return;
        disconnect(m_watch);
        m_bound = findController;
        if (findController)
            m_watch = connect(findController, &FindController::changed, this, [this] { sync(); });
        sync(true);
    }
    void unbindScriv(FindController* findController)
    {
        if (!findController || findController != m_bound)
            return;
        disconnect(m_watch);
        m_bound = nullptr;
        sync(true);
    }
    // Opens the bar on the bound find controller.
    void reveal()
    {
        if (m_bound)
            m_bound->setActive(true);
    }

    FindController* boundFindController() const { return m_bound.data(); }
    bool isBarVisible() const { return m_visible; }

Q_SIGNALS:
    void changed();

private:
    void sync(bool bindingChanged = false)
    {
        const bool visible = m_bound && m_bound->isActive();
        if (visible == m_visible && !bindingChanged)
            return;
        m_visible = visible;
        Q_EMIT changed();
    }

    QPointer<FindController> m_bound;
    QMetaObject::Connection m_watch;
    bool m_visible = false;
};
