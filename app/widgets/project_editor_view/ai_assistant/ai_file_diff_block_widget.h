#pragma once
// Stand-in for the file change card until it lands: one row with the
// card's short path label and its "+N −M" counts, on the card ground. No
// preview lines, no unfolding, no review actions.

#include "model/ai/ai_activity_item.h"

#include <QWidget>

class AiWorkLogText;

class AiFileDiffBlockWidget : public QWidget {
    Q_OBJECT
public:
    explicit AiFileDiffBlockWidget(QWidget* parent = nullptr);

    void setInputs(const AiFileDiffActivity& fileDiff, bool live, const QString& displayLabel);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AiWorkLogText* m_label = nullptr;
};
