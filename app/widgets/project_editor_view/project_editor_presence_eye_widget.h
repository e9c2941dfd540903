#pragma once
// How many people have a project open, as an eye and a count; a click lists
// them. Nothing (zero size) without a project id. The support desk passes an
// open-IDE action, which the list then offers as its one button.

#include <QString>
#include <QWidget>

#include <functional>

class OrvaneModalRoute;
class QLabel;

class ProjectEditorPresenceEyeWidget : public QWidget {
    Q_OBJECT
public:
    explicit ProjectEditorPresenceEyeWidget(QString projectId = {}, std::function<void()> openIde = {},
                                            QWidget* parent = nullptr);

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
    QString m_projectId;
    std::function<void()> m_openIde;
    QLabel* m_icon;
    QLabel* m_countLabel;
    int m_count = 0;
    bool m_hovered = false;

    void refresh();
};

// The list of people in the project; the dialog follows the presence as it changes.
QWidget* buildProjectEditorPresenceDialog(OrvaneModalRoute& route, std::function<void()> openIde,
                                          const QString& projectId);
void showProjectEditorPresenceDialog(QWidget* context, std::function<void()> openIde, const QString& projectId);
