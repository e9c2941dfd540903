#pragma once
// The to-do card at the top of an answer: a header ("To-do · 3", or
// "To-do · 2/3" once some steps are finished) that folds the card, and one
// row per step with its mark. Folded, the header also shows the last
// active step. The card starts unfolded; the choice survives new steps.

#include "model/ai/ai_status_step.h"

#include <QList>
#include <QWidget>

class AiChevronWidget;
class AiWorkLogClickRow;
class AiWorkLogText;
class QVBoxLayout;

class AiStatusStepsWidget : public QWidget {
    Q_OBJECT
public:
    explicit AiStatusStepsWidget(QWidget* parent = nullptr);

    void setInputs(const QList<AiStatusStep>& steps, bool streaming);

    static QString headerTextFor(const QList<AiStatusStep>& steps);
    QString headerText() const;
    // The last active step's label under the folded header; empty when none is shown.
    QString currentStepText() const;
    bool isExpanded() const { return m_expanded; }
    // The rows shown (none while folded).
    QList<class AiStatusStepRow*> rows() const;
    void tapHeader();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QList<AiStatusStep> m_steps;
    bool m_streaming = false;
    bool m_expanded = true;
    AiWorkLogClickRow* m_header = nullptr;
    AiWorkLogText* m_headerText = nullptr;
    AiWorkLogText* m_current = nullptr;
    AiChevronWidget* m_arrow = nullptr;
    QWidget* m_rowsBox = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
};

class AiStatusStepRow : public QWidget {
    Q_OBJECT
public:
    AiStatusStepRow(const AiStatusStep& step, bool streaming, QWidget* parent = nullptr);

    QString labelText() const;
    class AiStatusMarkWidget* mark() const { return m_mark; }
    bool isStruckThrough() const;

private:
    class AiStatusMarkWidget* m_mark = nullptr;
    AiWorkLogText* m_label = nullptr;
};
