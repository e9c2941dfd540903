#pragma once
// The floating feedback button of the dashboard: "Your Feedback matters!";
// a click runs `onOpen` (the dashboard pushes the feedback route). The
// dashboard hides it once dismissed.

#include <QPushButton>

#include <functional>

class DashboardFeedbackFabWidget : public QPushButton {
    Q_OBJECT
public:
    explicit DashboardFeedbackFabWidget(std::function<void()> onOpen, QWidget* parent = nullptr);
};
