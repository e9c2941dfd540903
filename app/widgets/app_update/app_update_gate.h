#pragma once
// Wraps the whole application. After the first frame, and whenever the update
// controller changes, it opens the modal update dialog over whatever screen
// shows and starts the update flow, but only for a signed-in user and never
// while the start-up's force-update screen ("/OldAppVersionView") shows, which
// drives the update itself. Once per run, right after start-up (when it has
// routed to its first screen for the user), it offers the changelog popup of
// the installed version.

#include "controller/app_update_controller/controller_app_update.h"
#include "model/support/changelog_entry_model.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class AppUpdateGateNeighbours {
public:
    virtual ~AppUpdateGateNeighbours() = default;
    virtual ControllerAppUpdate& controller() = 0;
    virtual bool isUserSignedIn() = 0;
    // The navigation controller's top route ("/FirstView" when empty).
    virtual QString currentRoute() = 0;
    // The navigator's widget while it is mounted; else none.
    virtual QWidget* navigatorContext() = 0;
    virtual QString currentVersion() = 0;
    // The entry of `version` among those the roadmap already holds.
    virtual std::optional<ChangelogEntryModel> heldChangelogEntry(const QString& version) = 0;
    virtual QCoro::Task<std::optional<ChangelogEntryModel>> fetchChangelogForVersion(QString version) = 0;
    // Completes once the start-up has routed away from its first screen
    // ("/FirstView"), at once when it already has: only then is it known who
    // is signed in.
    virtual QCoro::Task<void> startUpRouted() = 0;
};

class AppUpdateGate : public QWidget {
    Q_OBJECT
public:
    static inline const QString forceUpdateRoute = QStringLiteral("/OldAppVersionView");
    static constexpr int dialogSettleMs = 50;

    // Without neighbours the gate only shows its child.
    explicit AppUpdateGate(QWidget* child, std::shared_ptr<AppUpdateGateNeighbours> neighbours = {},
                           QWidget* parent = nullptr);

    bool dialogOpen() const { return m_dialogOpen; }
    bool changelogChecked() const { return m_changelogChecked; }

private:
    QCoro::Task<void> bootstrap();
    QCoro::Task<void> maybeStartUpdateFlow();
    QCoro::Task<void> ensureUpdateDialog(QWidget* context);
    QCoro::Task<void> maybeShowChangelog();
    QCoro::Task<void> reactToController();
    bool isOnForceUpdateScreen() const;

    std::shared_ptr<AppUpdateGateNeighbours> m_neighbours;
    bool m_dialogOpen = false;
    bool m_changelogChecked = false;
};
