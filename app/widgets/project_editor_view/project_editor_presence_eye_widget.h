#pragma once
// How many people have a project open, as an eye and a count; a click lists
// them. Nothing (zero size) without a project id. The support desk passes an
// open-IDE action, which the list then offers as its one button.

#include <QString>
#include <QWidget>

#include <functional>

class ControllerAccount;
class ControllerProjectEditorPresence;
class OrvaneModalRoute;
class QLabel;

// Who is in which project, and who the user is: the application's
// controllers, which outlive the eye and its dialog.
struct ProjectEditorPresenceSources {
    ControllerProjectEditorPresence& presence;
    ControllerAccount& account;
};

class ProjectEditorPresenceEyeWidget : public QWidget {
    Q_OBJECT
public:
    explicit ProjectEditorPresenceEyeWidget(ProjectEditorPresenceSources sources, QString projectId = {},
                                            std::function<void()> openIde = {}, QWidget* parent = nullptr);

    void setProjectId(const QString& projectId);
    const QString& projectId() const { return m_projectId; }
    int count() const { return m_count; }

    static QString tooltipFor(int count);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ProjectEditorPresenceSources m_sources;
    QString m_projectId;
    std::function<void()> m_openIde;
    QLabel* m_icon;
    QLabel* m_countLabel;
    int m_count = 0;
    bool m_hovered = false;

    void refresh();
};

// The list of people in the project; the dialog follows the presence as it changes.
QWidget* buildProjectEditorPresenceDialog(OrvaneModalRoute& route, ProjectEditorPresenceSources sources,
                                          std::function<void()> openIde, const QString& projectId);
void showProjectEditorPresenceDialog(QWidget* context, ProjectEditorPresenceSources sources,
                                     std::function<void()> openIde, const QString& projectId);
