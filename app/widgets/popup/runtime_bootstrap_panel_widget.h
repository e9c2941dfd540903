#pragma once
// The modal panel of a blocking setup run: one progress row per component of
// the run bound to ControllerRuntimeInstall, a Pause/Resume action, and a
// close button that cancels the run (or just closes when none is bound, so
// the panel can always be left).

#include <QWidget>

class ControllerRuntimeInstall;
class OrvaneDialogShell;
class QPushButton;
class QVBoxLayout;

class RuntimeBootstrapPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr double panelWidth = 520;

    explicit RuntimeBootstrapPanel(ControllerRuntimeInstall& controller, QWidget* parent = nullptr);

    OrvaneDialogShell* shell() const { return m_shell; }
    QPushButton* pauseButton() const { return m_pause; }
    int rowCount() const;

private:
    void rebuild();

    ControllerRuntimeInstall& m_controller;
    OrvaneDialogShell* m_shell;
    QWidget* m_rows;
    QVBoxLayout* m_rowLayout;
    QPushButton* m_pause;
};

class QMainWindow;

// Lets the setup coordinator open and close the panel over `window`, bound to
// `controller` (which outlives the window).
void installRuntimeBootstrapPanelPresenter(QMainWindow* window, ControllerRuntimeInstall& controller);
