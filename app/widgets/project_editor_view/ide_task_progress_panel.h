#pragma once
// The modal task progress panel: a card with the icon in a round badge, the
// title, the detail, a bar and the percentage. GenericIdeTaskPanel follows
// ControllerIdeTask; installIdeTaskProgressPanelPresenter lets
// IdeTaskProgressHelper open and close it over the main window and feed the
// ControllerIdeTask the program's start hands it.

#include "controller/ide_task_controller/controller_ide_task.h"

#include <QWidget>

class QLabel;
class QMainWindow;
class QProgressBar;

class IdeTaskProgressPanel : public QWidget {
    Q_OBJECT
public:
    // 42 % of the window width, held within 400 … 640 px.
    static int cardWidth(int windowWidth);

    explicit IdeTaskProgressPanel(const IdeTaskProgressSnapshot& snapshot, QWidget* parent = nullptr);
    void setSnapshot(const IdeTaskProgressSnapshot& snapshot);
    QString titleText() const;
    QString detailText() const;
    QString percentText() const;
    int barValue() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_badge;
    QLabel* m_title;
    QLabel* m_detail;
    QProgressBar* m_bar;
    QLabel* m_percent;
};

class GenericIdeTaskPanel : public QWidget {
    Q_OBJECT
public:
    explicit GenericIdeTaskPanel(ControllerIdeTask& task, QWidget* parent = nullptr);
    IdeTaskProgressPanel* panel() const { return m_panel; }
    QSize sizeHint() const override;

private:
    void onTaskChanged();
    ControllerIdeTask& m_task;
    IdeTaskProgressPanel* m_panel = nullptr;
};

void installIdeTaskProgressPanelPresenter(QMainWindow* window, ControllerIdeTask& tasks);

// Screenshot views: the panel over a dimmed screen, mid-run ("ide-task-progress")
// and on "Done" ("ide-task-progress-done").
QWidget* createIdeTaskProgressScreenshot(bool done);
// The panel showing `snapshot` over a dimmed screen.
QWidget* createIdeTaskProgressScreenshot(const IdeTaskProgressSnapshot& snapshot);
