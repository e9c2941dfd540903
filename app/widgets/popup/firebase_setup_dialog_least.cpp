/*
 * Stacks the sign-in panel, the notice and the check button in one column, with equal stretches
 * above and below that keep the group vertically centred.
 */
#include "widgets/popup/firebase_setup_dialog_least.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/themed_label.h"
#include "widgets/popup/firebase_sign_in_panel_widget.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Of the inputs, only onComplete is used here; the others are just kept for inputs().
FirebaseSetupDialogWidget::FirebaseSetupDialogWidget(Inputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 12);
    column->addStretch(1);
    // Signing in to the Firebase command line is real; linking a project is not yet.
    column->addWidget(new FirebaseSignInPanelWidget(this));
    column->addSpacing(16);
    QLabel* text = themedLabel(unavailableText, {13, 400, ThemeHelper::textSecondary}, this);
    text->setObjectName(QStringLiteral("firebaseUnavailable"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* check = new QPushButton(QStringLiteral("Check connection"), this);
    check->setObjectName(QStringLiteral("firebaseCheck"));
    connect(check, &QPushButton::clicked, this, [this] {
        // The callback is optional, and calling an empty std::function would throw. It is read at
        // the click, from the stored copy of the inputs.
        if (m_inputs.onComplete)
            m_inputs.onComplete();
    });
    column->addWidget(check, 0, Qt::AlignHCenter);
    column->addStretch(1);
}
