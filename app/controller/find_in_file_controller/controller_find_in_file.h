#pragma once
// The IDE's find-in-file state: which editor's find controller the find bar
// of the code pane works on, and whether the bar shows (a mirror of that find
// controller's activity). Editors bind their find controller here; the one
// bound last is the bound one. It holds no search state of its own and does
// not own the find controller.
//
// Binding, unbinding and the bar's own changes notify once, at the end of the
// frame, however many happen in it; reveal notifies at once.

#include <QMetaObject>
#include <QObject>

class FindController;

class ControllerFindInFile : public QObject {
    Q_OBJECT
public:
    ControllerFindInFile() = default;
    ~ControllerFindInFile() override;

    // Makes the editor's find controller the bound one and follows its
    // activity; binding the bound one again only re-syncs the visibility.
    void bindScriv(FindController* findController);
    // Clears the binding and the visibility when it is the bound one.
    void unbindScriv(FindController* findController);
    // Opens the bound find controller's bar; notifies also when none is bound.
    void reveal();

    FindController* boundFindController() const { return m_bound; }
    bool isBarVisible() const { return m_visible; }

Q_SIGNALS:
    void changed();

private:
    void syncScrivVisibility();
    void detachScrivFind();
    void deferNotifyListeners();

    FindController* m_bound = nullptr;
    QMetaObject::Connection m_watch;
    QMetaObject::Connection m_destroyedWatch;
    bool m_visible = false;
    bool m_notificationPending = false;
};
