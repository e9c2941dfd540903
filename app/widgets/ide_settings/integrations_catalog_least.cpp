/*
 * Lists three fixed services as cards and lets the user connect Firebase. The constructor does the
 * whole job: it builds the cards from a local table, gives the Firebase one a button and copies
 * the project into that button's handler, so later changes to the caller's project are not
 * followed. A click starts a coroutine that shows the setup dialog for the project, or a plain
 * sign-in without one.
 */
#include "widgets/ide_settings/integrations_catalog_least.h"

#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/dashboard_view/collaboration_ui.h"
#include "widgets/popup/firebase_setup_dialog_widget.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

IntegrationsCatalogLeast::IntegrationsCatalogLeast(const std::optional<ProjectModel>& project, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("IntegrationsCatalog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const QList<std::pair<QString, QString>> services{
        {QStringLiteral("Firebase"), QStringLiteral("Hosting, authentication and the document store of the app.")},
        {QStringLiteral("Google"), QStringLiteral("Sign-in and cloud services of the Google account.")},
        {QStringLiteral("GitHub"), QStringLiteral("The repository of the project and its pull requests.")},
    };
    for (const auto& [name, description] : services) {
        auto* card = new QWidget(this);
        card->setObjectName(QStringLiteral("IntegrationCard"));
        card->setAttribute(Qt::WA_StyledBackground, true);
        card->setStyleSheet(QStringLiteral("#IntegrationCard { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                .arg(ThemeHelper::panel.css(), ThemeHelper::hairline.css()));
        auto* inside = new QVBoxLayout(card);
        inside->setContentsMargins(12, 10, 12, 10);
        inside->setSpacing(4);
        inside->addWidget(CollaborationUi::label(name, 13, 600, ThemeHelper::text, card));
        QLabel* text = CollaborationUi::label(description, 12, 400, ThemeHelper::textMuted, card);
        text->setWordWrap(true);
        inside->addWidget(text);
        // Matched by the display name, so renaming the entry in the table would drop its button.
        if (name == QLatin1String("Firebase")) {
            // The Connect Firebase dialog: for the live project, else a sign-in only.
            auto* connect = new QPushButton(project ? QStringLiteral("Connect") : QStringLiteral("Sign in"), card);
            connect->setObjectName(QStringLiteral("IntegrationConnectFirebase"));
            // With card as context, the handler goes away with the card. project is copied because
            // the reference parameter may be gone by the time of a click.
            QObject::connect(connect, &QPushButton::clicked, card, [card, project] {
                if (project)
                    GuardedScope::start([](QPointer<QWidget> over, ProjectModel live) -> QCoro::Task<void> {
                        auto showing = FirebaseSetupDialogLauncherHelper::showForProject(over, std::move(live));
                        co_await showing;
                    }(card, *project));
                else
                    GuardedScope::start([](QPointer<QWidget> over) -> QCoro::Task<void> {
                        auto showing = FirebaseSetupDialogLauncherHelper::showLogin(over);
                        co_await showing;
                    }(card));
            });
            inside->addWidget(connect, 0, Qt::AlignLeft);
        }
        column->addWidget(card);
    }
    if (project) {
        QLabel* forProject =
            CollaborationUi::label(QStringLiteral("For ") + project->name, 12, 500, ThemeHelper::textSecondary, this);
        column->addWidget(forProject);
    }
    column->addStretch(1);
}
