#pragma once
// The foot of a streaming answer: an orange spinner and the turn's phase in
// italic dim type on one line.

#include <QWidget>

class AiWorkLogText;

class AiTurnProgressStrip : public QWidget {
    Q_OBJECT
public:
    explicit AiTurnProgressStrip(QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const;

private:
    AiWorkLogText* m_label = nullptr;
};
