#pragma once
// The integrations catalog of the settings dialog: one row per integration of
// the registry, in its order. The Google row ("Firebase") shows whether the
// user is signed in with Google and whether the project is connected to a
// Firebase project, with a Connect or Disconnect button and, for a project, a
// menu (change the project, open the console, switch the Google identity);
// the others show as coming soon. The state is the integrations controller's;
// the catalog refreshes it once after it first shows (for a signed-in user)
// and after each of its actions, except a connect, which closes the settings
// dialog and leaves the refresh to the controller.

#include "controller/integration_controller/controller_integration.h"
#include "model/project/project_model.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QMenu;
class QVBoxLayout;

// The provider's mark: a rounded 24-px square with its glyph.
class IntegrationProviderIconWidget : public QWidget {
    Q_OBJECT
public:
    explicit IntegrationProviderIconWidget(const QString& providerId, int size = 24, QWidget* parent = nullptr);
    // "code", "local_fire_department" or "extension", by the trimmed, lower-cased id.
    static QString glyphOf(const QString& providerId);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_providerId;
};

class IntegrationsCatalogWidget : public QWidget {
    Q_OBJECT
public:
    enum class Status { comingSoon, connected, signedIn, notConnected };
    // The first that holds, in this order.
    static Status statusOf(bool comingSoon, bool connected, bool signedIn);
    static QString statusText(Status status);
    // "Firebase" for "google", "GitHub" for "github", else the display name.
    static QString titleOf(const IntegrationSpecModel& entry);
    static bool isComingSoon(const IntegrationSpecModel& entry) { return entry.comingSoon || !entry.enabled; }
    // A binding whose trimmed resource id is not empty.
    static bool isConnected(const std::optional<IntegrationBindingModel>& binding);

    struct FirebaseFacts {
        std::optional<QString> accountLabel;
        bool connected = false;
        bool hasProject = false;
        std::optional<QString> resourceName;
        QString resourceId;
        bool signedIn = false;
    };
    static QString firebaseSubtitle(const FirebaseFacts& facts);

    static inline const QString disconnectTitle = QStringLiteral("Disconnect Firebase?");
    static inline const QString disconnectFailedText = QStringLiteral("Could not disconnect Firebase.");
    // The disconnect confirmation's message.
    static QString disconnectMessage(bool connected);

    // `userId` is the signed-in user's (empty: nobody is signed in).
    IntegrationsCatalogWidget(ControllerIntegration& controller, QString userId, std::optional<ProjectModel> project,
                              QWidget* parent = nullptr);

    // The Firebase menu as the row's menu button opens it; null without a project.
    QMenu* buildFirebaseMenu();
    // Refreshes the controller for the signed-in user and the project.
    QCoro::Task<void> reload();

private:
    void rebuild();
    QWidget* buildRow(const IntegrationSpecModel& entry);
    QWidget* buildFirebaseActions(bool signedIn, bool connected);
    void startConnect(bool forceProjectPicker);
    QCoro::Task<void> disconnectFlow(bool connected);
    QCoro::Task<void> useIdentity(QString identityId);

    ControllerIntegration& m_controller;
    QString m_userId;
    std::optional<ProjectModel> m_project;
    QVBoxLayout* m_column = nullptr;
    QPointer<QWidget> m_body;
};
