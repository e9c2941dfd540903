#pragma once
// The sub-agent tasks of the work log: one row per task with a coloured
// glyph (green done, grey cancelled, orange otherwise), its title, the agent
// that runs it and a detail, and "Waiting for subagent" under the rows while
// a task of a growing group still runs. Holds no state of its own.

#include "model/ai/ai_activity_item.h"

#include <QColor>
#include <QList>
#include <QWidget>

class AiWorkLogText;
class QVBoxLayout;

// Four dots around the centre, in one colour.
class AiSubagentGlyph : public QWidget {
    Q_OBJECT
public:
    explicit AiSubagentGlyph(const QColor& color, QWidget* parent = nullptr);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

class AiTaskRowWidget : public QWidget {
    Q_OBJECT
public:
    explicit AiTaskRowWidget(const AiExploreActivity& task, QWidget* parent = nullptr);

    const AiSubagentGlyph& glyph() const { return *m_glyph; }
    QString title() const;
    QString agent() const;
    QString detail() const;

private:
    AiSubagentGlyph* m_glyph = nullptr;
    AiWorkLogText* m_title = nullptr;
    AiWorkLogText* m_agent = nullptr;
    AiWorkLogText* m_detail = nullptr;
};

class AiCursorTaskGroupWidget : public QWidget {
    Q_OBJECT
public:
    explicit AiCursorTaskGroupWidget(QWidget* parent = nullptr);

    void setInputs(const QList<AiExploreActivity>& tasks, bool feedStreaming, bool groupStreaming);

    QList<AiTaskRowWidget*> rows() const { return m_rows; }
    bool showsWaiting() const;

private:
    QVBoxLayout* m_layout = nullptr;
    QList<AiTaskRowWidget*> m_rows;
    AiWorkLogText* m_waiting = nullptr;
};

// The accent colour of a task's status.
QColor aiTaskAccentColor(const AiExploreActivity& task);
