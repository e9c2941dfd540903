#pragma once
// A row of the work log that is one click target: a left click released on
// it calls the action. With no action the row has the normal cursor.

#include <QWidget>

#include <functional>

class AiWorkLogClickRow : public QWidget {
    Q_OBJECT
public:
    explicit AiWorkLogClickRow(QWidget* parent = nullptr);

    void setAction(std::function<void()> action);
    bool hasAction() const { return bool(m_action); }
    // What a click does (tests and keyboard-free callers).
    void click();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_action;
};
