#pragma once
// Makes the texts of a subtree selectable, from the second turn of the event
// loop after it is first shown (never during its first frame), while enabled.
// Qt selects within one label at a time: every QLabel below the area becomes
// selectable by mouse and keyboard (links keep working); while disabled or not
// yet ready, none is.

#include <QWidget>

class OrvaneSelectionArea : public QWidget {
    Q_OBJECT
public:
    explicit OrvaneSelectionArea(QWidget* child, bool enabled = true, QWidget* parent = nullptr);

    void setSelectionEnabled(bool enabled);
    bool isReady() const { return m_ready; }
    bool isSelectable() const { return m_ready && m_enabled; }
    QWidget* child() const { return m_child; }

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void apply();

    QWidget* m_child;
    bool m_enabled;
    bool m_ready = false;
    bool m_shown = false;
};
