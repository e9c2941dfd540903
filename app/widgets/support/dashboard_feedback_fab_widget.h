#pragma once
// The floating feedback button of the dashboard. Stand-in until the feedback
// issue lands: the button with its text, hidden once dismissed; it opens
// nothing yet.

#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/theme_roles.h"

#include <QPushButton>

#include <functional>

class DashboardFeedbackFabWidget : public QPushButton {
    Q_OBJECT
public:
    explicit DashboardFeedbackFabWidget(QWidget* parent = nullptr)
        : QPushButton(QStringLiteral("Your Feedback matters!"), parent)
    {
        setObjectName(QStringLiteral("DashboardFeedbackFab"));
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                                     " border-radius: 18px; padding: 9px 16px; font-weight: 600; }")
                          .arg(OrvanePalette::primary.css(), ThemeRole::onPrimary.css()));
    }
};
