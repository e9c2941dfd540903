#pragma once
// The small marks of status steps and status lines: a circle with a minus
// (skipped), a circle with a check (done), a spinner (active while the
// answer streams), an empty circle (pending, or active after the stream),
// and for a status line a bare check and a dot.

#include "model/ai/ai_status_step.h"

#include <QColor>
#include <QWidget>

class OrvaneSpinner;

enum class AiStatusMark { skipped, done, spinner, emptyCircle, check, dot };

class AiStatusMarkWidget : public QWidget {
    Q_OBJECT
public:
    AiStatusMarkWidget(int size, QWidget* parent = nullptr);

    void setMark(AiStatusMark mark, const QColor& spinnerColor);
    AiStatusMark mark() const { return m_mark; }

    // The mark of a step of the to-do card.
    static AiStatusMark stepMark(const AiStatusStep& step, bool streaming);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AiStatusMark m_mark = AiStatusMark::emptyCircle;
    OrvaneSpinner* m_spinner = nullptr;
};
