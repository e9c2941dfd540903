#pragma once
// The plan card under the selected chat's plan message: the plan's prose,
// its checklist with tick boxes, an editor for the whole plan, and "Build" /
// "Build in parallel". Ticking and saving rewrite the plan the assistant
// keeps; the message itself never changes. Everything but the editor's own
// buttons is inert while the chat's turn runs.

#include "services/ai/tools/ai_plan_canvas_helper.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class AiPlanCanvasHost;
class OrvaneTextField;
class QPushButton;
class QVBoxLayout;

class AiPlanChecklistRow : public QWidget {
    Q_OBJECT
public:
    AiPlanChecklistRow(const AiPlanChecklistItem& item, bool enabled, std::function<void()> onToggle,
                       QWidget* parent = nullptr);

    const AiPlanChecklistItem& item() const { return m_item; }
    bool isRowEnabled() const { return m_enabled; }
    void tap();

private:
    AiPlanChecklistItem m_item;
    bool m_enabled;
    std::function<void()> m_onToggle;
};

class AiMermaidDiagramOpener;

class AiPlanCanvasWidget : public QWidget {
    Q_OBJECT
public:
    // `diagrams` opens a tapped diagram of the plan's prose (none: taps open
    // nothing).
    AiPlanCanvasWidget(QString messageId, AiPlanCanvasHost& host, AiMermaidDiagramOpener* diagrams = nullptr,
                       QWidget* parent = nullptr);

    bool isEditing() const { return m_editing; }
    // The plan's editor, made the first time it is asked for (most answers
    // never have their plan edited).
    OrvaneTextField* editor() const;
    QList<AiPlanChecklistRow*> rows() const;
    // The named control ("edit", "build", "buildParallel", "save", "cancel"),
    // null when the card does not show it.
    QWidget* control(const QString& name) const;

    void enterEdit(const QString& plan);
    void saveEdit();
    void cancelEdit();
    void build(bool parallel);

private:
    void rebuild();

    QString m_messageId;
    AiPlanCanvasHost* m_host;
    AiMermaidDiagramOpener* m_diagrams;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_card;
    mutable OrvaneTextField* m_editor = nullptr;
    bool m_editing = false;
};
