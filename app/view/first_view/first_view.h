#pragma once
// The start view, the initial route. After its first frame it starts the slow
// connection notice, lets routing proceed, releases the launch screen and runs
// the start-up work, whose progress its panel shows. It blocks the back action.

#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class ControllerFirstView;
class FirstViewProgressPanel;
class LaunchScreenHolder;

class FirstView : public QWidget {
    Q_OBJECT
public:
    static constexpr int introMs = 800;
    // How long the view shows its surface alone before its logo and panel are
    // built and fade in; the fade still ends within the view's first second.
    static constexpr int contentDelayMs = 100;

    using StartUp = std::function<QCoro::Task<void>()>;

    // `startUp` none: the view only shows the controller's state. `launchScreen`
    // (none: nothing to release) is released when the start-up begins.
    FirstView(ControllerFirstView& controller, StartUp startUp, LaunchScreenHolder* launchScreen = nullptr,
              QWidget* parent = nullptr);
    // The application's start view: the provider's controller, the
    // application's launch screen and a start-view run of the start-up work.
    static FirstView* create();

    // Builds the view's content when it is not built yet.
    FirstViewProgressPanel* progressPanel();
    bool hasStarted() const { return m_started; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<void> start();
    void ensureContent();
    void playIntro();

    ControllerFirstView& m_controller;
    StartUp m_startUp;
    LaunchScreenHolder* m_launchScreen;
    QWidget* m_content = nullptr;
    FirstViewProgressPanel* m_panel = nullptr;
    bool m_started = false;
    bool m_contentDue = false;
    bool m_introPlayed = false;
};
