#pragma once
// The floating feedback button of the dashboard: "Your Feedback matters!";
// a click runs `onOpen` (the dashboard pushes the feedback screen, which says
// it is not available until that screen lands). The dashboard hides it once
// dismissed.

#include <QPushButton>

#include <functional>

class DashboardFeedbackFabWidget : public QPushButton {
    Q_OBJECT
public:
    explicit DashboardFeedbackFabWidget(std::function<void()> onOpen, QWidget* parent = nullptr);
};
