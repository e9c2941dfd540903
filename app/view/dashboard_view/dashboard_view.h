#pragma once
// The dashboard. Stand-in until the projects issue lands: an empty screen with its title.

#include "widgets/common/placeholder/titled_placeholder_screen.h"

class DashboardView : public TitledPlaceholderScreen {
    Q_OBJECT
public:
    explicit DashboardView(QWidget* parent = nullptr);
    static DashboardView* create();
};
