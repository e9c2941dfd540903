#pragma once
// The card under an assistant message for one question the agent asks: the
// question, one tile per option (radio or check box), an optional "Other"
// tile with a free-text field, and "Continue". Once an answer is stored for
// the question the card shrinks to "You chose: <answer>".
//
// The card keeps only the user's unfinished choice (the selected ids in
// selection order, the custom-answer mode and text, and whether a submission
// runs); the answer itself is read from AiQuestionAnswers at every refresh.
// A single-select question starts with its recommended option selected. A
// submission runs at most once at a time; a refused one is shown in a snack
// bar and leaves the choice as it was.

#include "model/ai/ai_question_prompt.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class AiQuestionAnswers;
class AiQuestionOptionTile;
class OrvaneSpinner;
class OrvaneTextField;
class QLabel;
class QPushButton;

class AiQuestionCardWidget : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Orvane needs your input");
    static inline const QString customTileText = QStringLiteral("Other \u2014 type your own");
    static inline const QString customHint = QStringLiteral("Type your answer\u2026");
    static inline const QString continueText = QStringLiteral("Continue");
    static inline const QString chosenPrefix = QStringLiteral("You chose: ");

    AiQuestionCardWidget(AiQuestionAnswers& answers, QString messageId, AiQuestionPrompt question,
                         QWidget* parent = nullptr);
    ~AiQuestionCardWidget() override;

    // Whether the card may submit, given the stored answer (none while unanswered).
    bool canSubmit(const std::optional<QString>& storedAnswer) const;
    // Submits the choice unless an answer is stored or a submission runs.
    void submit();
    // A tap on an option tile; nothing once an answer is stored.
    void toggleOption(const QString& optionId);
    // A tap on the "Other" tile.
    void toggleCustomAnswer();

    const QStringList& selectedOptionIds() const { return m_selected; }
    bool isCustomAnswerMode() const { return m_customMode; }
    bool isSubmitting() const { return m_submitting; }
    bool isAnswered() const { return m_shownAnswer.has_value(); }
    OrvaneTextField* customField() const { return m_customField; }
    QPushButton* continueButton() const { return m_continue; }
    QLabel* answerLabel() const { return m_answerLabel; }
    QList<AiQuestionOptionTile*> optionTiles() const { return m_tiles; }
    AiQuestionOptionTile* customTile() const { return m_customTile; }

private:
    std::optional<QString> storedAnswer() const;
    void onAnswersChanged();
    void refresh();
    void submitFromEnter();

    QPointer<AiQuestionAnswers> m_answers;
    QString m_messageId;
    AiQuestionPrompt m_question;
    QString m_recommendedId;

    QStringList m_selected;
    bool m_customMode = false;
    bool m_submitting = false;
    std::optional<QString> m_shownAnswer; // read at the last refresh

    QWidget* m_open = nullptr;
    QList<AiQuestionOptionTile*> m_tiles;
    AiQuestionOptionTile* m_customTile = nullptr;
    OrvaneTextField* m_customField = nullptr;
    QPushButton* m_continue = nullptr;
    OrvaneSpinner* m_spinner = nullptr;
    QWidget* m_answered = nullptr;
    QLabel* m_answerLabel = nullptr;
};

// One tile of the card: a selection icon, the label with the "Recommended"
// badge, and the description under it; drawn highlighted while selected.
class AiQuestionOptionTile : public QWidget {
    Q_OBJECT
public:
    enum class Mark { radio, checkBox, pencil };

    AiQuestionOptionTile(Mark mark, const QString& label, const std::optional<QString>& description,
                         bool recommended, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    bool hasRecommendedBadge() const { return m_badge != nullptr; }
    QString label() const;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(class QPaintEvent* event) override;
    void mouseReleaseEvent(class QMouseEvent* event) override;

private:
    Mark m_mark;
    bool m_selected = false;
    QLabel* m_icon;
    QLabel* m_label;
    QLabel* m_badge = nullptr;
};
