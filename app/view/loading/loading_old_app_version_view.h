#pragma once
// The forced update. After its first frame it starts the self-update once and
// then follows the update controller: a title and detail by phase, the required
// version, the progress bar, and on failure the error with a Retry button. It
// blocks the back action.

#include "controller/app_update_controller/controller_app_update.h"

#include <QWidget>

#include <QCoro/QCoroTask>

class AppUpdateProgressBarWidget;
class QLabel;
class QPushButton;

class LoadingOldAppVersionView : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxColumnWidth = 480;

    explicit LoadingOldAppVersionView(ControllerAppUpdate& controller, QWidget* parent = nullptr);
    static LoadingOldAppVersionView* create();

    static QString titleFor(AppUpdatePhase phase);
    // The failure text in phase failed; else the controller's detail, or by
    // phase when that is empty (idle counts as updateRequired).
    static QString detailFor(AppUpdatePhase phase, const QString& detailText);

    bool updateStarted() const { return m_updateStarted; }
    QString shownTitle() const;
    QString shownDetail() const;
    QString shownVersion() const;
    bool showsProgressBar() const;
    bool showsRetry() const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<void> startDesktopUpdate();
    void refresh();

    ControllerAppUpdate& m_controller;
    bool m_updateStarted = false;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_version;
    QLabel* m_detail;
    AppUpdateProgressBarWidget* m_bar;
    QLabel* m_error;
    QPushButton* m_retry;
};
