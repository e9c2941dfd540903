#pragma once
// One block of the agent's reasoning: a one-line header ("Thinking" while
// the block is written, then "Thought for Ns" or "Thought briefly") that
// folds and unfolds the prose under it. When the block stops streaming it
// measures how long it streamed and freezes its text, so later inputs of a
// settled block change nothing until it streams again. The "Thought for"
// value is worked out at each refresh; no timer moves it. Time comes from
// the application clock.

#include <QDateTime>
#include <QWidget>

#include <optional>

class AiChevronWidget;
class AiWorkLogClickRow;
class AiWorkLogText;
class QLabel;

class AiThinkingBlockWidget : public QWidget {
    Q_OBJECT
public:
    // Longer thinking is cut before it is reflowed and laid out.
    static constexpr int maxThinkingChars = 32000;

    explicit AiThinkingBlockWidget(QWidget* parent = nullptr);

    void setInputs(const QString& text, bool streaming, const std::optional<QDateTime>& startedAt,
                   std::optional<qint64> durationMs);

    // The header label, the prose shown when unfolded (empty without prose).
    static QString headerLabel(bool streaming, std::optional<qint64> givenDurationMs,
                               std::optional<qint64> measuredDurationMs, std::optional<qint64> sinceStartMs);
    static QString displayProse(const QString& text);
    QString headerText() const;
    QString prose() const { return m_prose; }
    bool hasProse() const { return !m_prose.isEmpty(); }
    bool isExpanded() const { return m_expanded; }
    bool hasChevron() const;
    bool isProseShown() const;
    // A tap on the header: folds or unfolds, only when there is prose.
    void tapHeader();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QString m_text;
    bool m_streaming = false;
    bool m_hasInputs = false;
    std::optional<QDateTime> m_givenStart;
    std::optional<qint64> m_givenDurationMs;
    bool m_expanded = false;
    std::optional<QDateTime> m_measuredStart;
    std::optional<qint64> m_measuredDurationMs;
    std::optional<QString> m_frozenText;
    QString m_prose;

    AiWorkLogClickRow* m_header = nullptr;
    AiWorkLogText* m_label = nullptr;
    AiChevronWidget* m_chevron = nullptr;
    QWidget* m_panel = nullptr;
    QLabel* m_proseLabel = nullptr;
};
