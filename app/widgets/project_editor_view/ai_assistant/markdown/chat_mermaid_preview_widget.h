#pragma once
// The editor tab of a diagram opened from the chat: a header with the tab's
// label and, filling the rest, the diagram at its natural size with pan and
// zoom. The source is the IDE session's for the tab's path (no file is
// behind it); without one the tab reads "Diagram preview unavailable".
// Rebuilt whenever the session changes.

#include <QColor>
#include <QPointer>
#include <QWidget>

class AiMermaidDiagramWidget;
class ControllerIdeSession;
class QLabel;
class QVBoxLayout;

class ChatMermaidPreviewWidget : public QWidget {
    Q_OBJECT
public:
    static inline const QString unavailableText = QStringLiteral("Diagram preview unavailable");

    ChatMermaidPreviewWidget(const QString& path, const QColor& background, ControllerIdeSession& session,
                             QWidget* parent = nullptr);

    const QString& path() const { return m_path; }
    AiMermaidDiagramWidget* diagram() const { return m_diagram; }
    bool showsUnavailable() const;
    QString headerLabel() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    QString m_path;
    QColor m_background;
    QPointer<ControllerIdeSession> m_session;
    QWidget* m_header = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_unavailable = nullptr;
    QWidget* m_diagramBox = nullptr;
    AiMermaidDiagramWidget* m_diagram = nullptr;
};
