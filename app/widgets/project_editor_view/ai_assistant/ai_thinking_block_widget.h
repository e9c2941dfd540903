#pragma once
// Stand-in for the thinking block until it lands: a dim header
// ("Thinking…" while active, "Thought for N s" with a duration, else
// "Thought") over the thinking text in dim small type. No folding, no timer.

#include <QDateTime>
#include <QWidget>

#include <optional>

class AiWorkLogText;

class AiThinkingBlockWidget : public QWidget {
    Q_OBJECT
public:
    explicit AiThinkingBlockWidget(QWidget* parent = nullptr);

    void setInputs(const QString& text, bool active, const std::optional<QDateTime>& streamStart,
                   std::optional<qint64> durationMs);

private:
    AiWorkLogText* m_header = nullptr;
    AiWorkLogText* m_body = nullptr;
};
