#pragma once
// The editor screen's top band and title bar: the way back, the open project
// and its type, and the project-level actions. Holds no state: everything is
// derived from the selected project, the signed-in user, the route stack and
// the support badge on each refresh.

#include "model/project/project_model.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class OrvaneToolbarBackButton;
class ProjectEditorPresenceEyeWidget;
class QLabel;
class QToolButton;
class CloudSyncToolbarWidget;
class EditorControllers;
class QHBoxLayout;

struct IdeSessionModeBarInputs {
    std::optional<ProjectModel> project;
    QString title;
    QString signedInUid;
    QStringList routeStack;
    bool supportUnread = false;
    // The signed-in user's AI token balance; none while nobody is signed in.
    std::optional<qint64> tokenBalance;
};

struct IdeSessionModeBarContent {
    QString backLabel;
    QString backTooltip;
    QString title;
    QString subtitle;
    bool showsProjectActions = false;
    bool publishEnabled = false;
    QString publishTooltip;
    bool showsFirebase = false;
    bool supportUnread = false;

    static IdeSessionModeBarContent from(const IdeSessionModeBarInputs& inputs);
};

class IdeTokenBalanceChipWidget;

class IdeSessionModeBarWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 46;
    static constexpr double dimmedOpacity = 0.4;

    // The controllers come from the screen: the presence eye and the save chip read them.
    explicit IdeSessionModeBarWidget(std::shared_ptr<EditorControllers> controllers, QWidget* parent = nullptr);

    void setInputs(const IdeSessionModeBarInputs& inputs);
    const IdeSessionModeBarContent& content() const { return m_content; }
    QToolButton* publishButton() const { return m_publish; }
    QToolButton* supportButton() const { return m_support; }
    IdeTokenBalanceChipWidget* tokenChip() const { return m_tokenChip; }
    OrvaneToolbarBackButton* backButton() const { return m_back; }
    ProjectEditorPresenceEyeWidget* presenceEye() const { return m_eye; }
    CloudSyncToolbarWidget* saveChip() const { return m_saveChip; }

Q_SIGNALS:
    // The buttons, for the screen to act on; a dimmed publish sends nothing.
    void leaveRequested();
    void publishRequested();
    void supportRequested();
    void firebaseRequested();
    void settingsRequested();
    void billingRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    IdeSessionModeBarContent m_content;
    OrvaneToolbarBackButton* m_back;
    QLabel* m_title;
    QLabel* m_subtitle;
    std::shared_ptr<EditorControllers> m_controllers;
    ProjectEditorPresenceEyeWidget* m_eye;
    QToolButton* m_publish;
    QToolButton* m_support;
    QToolButton* m_firebase;
    QToolButton* m_settings;
    IdeTokenBalanceChipWidget* m_tokenChip;
    QWidget* m_unreadDot;
    // The save chip of the open project (built with the first project).
    CloudSyncToolbarWidget* m_saveChip = nullptr;
    QHBoxLayout* m_actionsRow = nullptr;
};
