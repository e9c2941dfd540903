/*
 * Builds a pill-shaped push button with a fixed caption and theme colours, whose click runs the
 * callback passed at construction.
 */
#include "widgets/support/dashboard_feedback_fab_widget.h"

#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/theme_roles.h"

DashboardFeedbackFabWidget::DashboardFeedbackFabWidget(std::function<void()> onOpen, QWidget* parent)
    : QPushButton(QStringLiteral("Your Feedback matters!"), parent)
{
    setObjectName(QStringLiteral("DashboardFeedbackFab"));
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                                 " border-radius: 18px; padding: 9px 16px; font-weight: 600; }")
                      .arg(OrvanePalette::primary.css(), ThemeRole::onPrimary.css()));
    connect(this, &QPushButton::clicked, this, [onOpen = std::move(onOpen)] {
        // Calling an empty std::function throws, so a button built without a callback just does
        // nothing.
        if (onOpen)
            onOpen();
    });
}
