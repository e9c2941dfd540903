#pragma once
// In-file search over a document controller. Only the activation flag that
// the editor's keys toggle is here yet; the search itself comes with the
// find bar.

#include <QObject>

class ScrivelController;

class FindController : public QObject {
    Q_OBJECT
public:
    explicit FindController(ScrivelController* controller, QObject* parent = nullptr);

    bool isActive() const { return m_active; }
    // A change notifies; leaving clears the document's search highlights.
    void setActive(bool active);

Q_SIGNALS:
    void changed();

private:
    ScrivelController* m_controller;
    bool m_active = false;
};
