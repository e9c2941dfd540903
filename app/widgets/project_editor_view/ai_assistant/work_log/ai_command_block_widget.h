#pragma once
// A shell command of the work log: a header with the prompt glyph, the title
// of what ran and a status mark (spinner, check, error, or the chevron), which
// unfolds into the command lines and their output. Folded when created; a
// card that receives new inputs while folded opens after the frame when it
// fails with output or is running or has output, and an unfolded card
// follows the end of its output.

#include "model/ai/ai_activity_item.h"
#include "services/ai/tools/ai_command_block_state.h"

#include <QWidget>

class AiWorkLogClickRow;
class AiWorkLogText;
class IdeLogOutputView;
class QVBoxLayout;

class AiCommandStatusMarkWidget : public QWidget {
    Q_OBJECT
public:
    explicit AiCommandStatusMarkWidget(QWidget* parent = nullptr);

    void setMark(AiCommandBlockState::Mark mark, bool expanded);
    AiCommandBlockState::Mark mark() const { return m_mark; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    AiCommandBlockState::Mark m_mark = AiCommandBlockState::Mark::none;
    bool m_expanded = false;
    int m_timer = 0;
    int m_angle = 0;
};

class AiCommandBlockWidget : public QWidget {
    Q_OBJECT
public:
    explicit AiCommandBlockWidget(QWidget* parent = nullptr);

    void setInputs(const AiCommandActivity& command, bool live);

    bool isExpanded() const { return m_expanded; }
    // A click on the header: folds or unfolds an expandable card.
    void toggle();
    const AiCommandBlockState& state() const { return m_state; }
    const AiCommandStatusMarkWidget& statusMark() const { return *m_mark; }
    const AiWorkLogClickRow& header() const { return *m_header; }
    // The unfolded body's parts (null while never unfolded).
    IdeLogOutputView* outputLog() const { return m_log; }
    QStringList shownCommandLines() const;
    bool showsResultSection() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void setExpanded(bool expanded);
    void buildBody();
    void refreshBody();

    AiCommandActivity m_command;
    bool m_live = false;
    bool m_hasInputs = false;
    bool m_expanded = false;
    AiCommandBlockState m_state;

    AiWorkLogClickRow* m_header = nullptr;
    AiWorkLogText* m_title = nullptr;
    AiWorkLogText* m_summary = nullptr;
    AiCommandStatusMarkWidget* m_mark = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_commandSection = nullptr;
    QVBoxLayout* m_commandLines = nullptr;
    QWidget* m_resultDivider = nullptr;
    QWidget* m_resultSection = nullptr;
    IdeLogOutputView* m_log = nullptr;
};
