#pragma once
// The modal update dialog: follows the update controller through its phases
// (title, body, progress bar) and offers "Retry" after a failure. It has no
// close button; neither the barrier nor Escape closes it. When the
// requirement is withdrawn (the controller returns to idle) it closes itself.

#include "controller/app_update_controller/controller_app_update.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"

class AppUpdateProgressBarWidget;
class GuardedElevatedButton;
class QLabel;

class AppUpdateDialogWidget : public OrvaneDialogShell {
    Q_OBJECT
public:
    static constexpr double maxWidth = 520.0;

    explicit AppUpdateDialogWidget(ControllerAppUpdate& controller, QWidget* parent = nullptr);

    static QString titleFor(AppUpdatePhase phase);
    // The body: the failure sentence in failed, else the controller's detail,
    // else the phase's own text.
    static QString bodyFor(AppUpdatePhase phase, const QString& detail);

    QString shownTitle() const;
    QString shownSubtitle() const;
    QString shownBody() const;
    QString shownError() const;
    bool showsRetry() const;
    AppUpdateProgressBarWidget* progressBar() const { return m_bar; }
    GuardedElevatedButton* retryButton() const { return m_retry; }

private:
    struct Parts;
    AppUpdateDialogWidget(ControllerAppUpdate& controller, Parts parts, QWidget* parent);
    void refresh();

    ControllerAppUpdate& m_controller;
    QLabel* m_body;
    AppUpdateProgressBarWidget* m_bar;
    QLabel* m_error;
    GuardedElevatedButton* m_retry;
};
