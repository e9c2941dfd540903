#pragma once
// A group of the agent's reads and searches in the work log: one header line
// that counts them ("Explored 3 files, 2 searches") and unfolds into one line
// per read or search. A line with a target path opens that file, inside the
// project folder only. Folded when created; a click on the header flips it,
// and new inputs leave it as it is.

#include "model/ai/ai_activity_item.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_click_row.h"

#include <QList>
#include <QWidget>

class AiWorkLogText;
class AiWorkLogWorkspace;
class QVBoxLayout;

class AiExploreLineWidget : public AiWorkLogClickRow {
    Q_OBJECT
public:
    AiExploreLineWidget(const AiExploreActivity& member, AiWorkLogWorkspace& workspace, QWidget* parent = nullptr);

    const AiWorkLogText& text() const { return *m_text; }
    bool opensFile() const { return m_member.target.has_value(); }

private:
    void openFile();

    AiExploreActivity m_member;
    AiWorkLogWorkspace& m_workspace;
    AiWorkLogText* m_text = nullptr;
};

class AiExploreGroupWidget : public QWidget {
    Q_OBJECT
public:
    explicit AiExploreGroupWidget(AiWorkLogWorkspace& workspace, QWidget* parent = nullptr);

    void setInputs(const QList<AiExploreActivity>& members, bool streaming);
    void toggle();

    bool isExpanded() const { return m_expanded; }
    QString headerText() const;
    AiWorkLogClickRow& header() const { return *m_header; }
    QList<AiExploreLineWidget*> lines() const { return m_lines; }

private:
    void rebuildLines();

    AiWorkLogWorkspace& m_workspace;
    QList<AiExploreActivity> m_members;
    bool m_streaming = false;
    bool m_expanded = false;
    AiWorkLogClickRow* m_header = nullptr;
    AiWorkLogText* m_headerText = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QList<AiExploreLineWidget*> m_lines;
};
