/*
 * Supplies the screenshot view of the question card: one page with an open single-choice card, a
 * multiple-choice card with choices toggled, and an answered card. The cards read their answers
 * from one shared in-memory SampleAnswers, and the message id given to a card decides whether an
 * answer is found for it.
 */
#include "widgets/project_editor_view/ai_assistant/ai_chat_header_screenshots.h"

#include "widgets/project_editor_view/ai_assistant/ai_assistant_page_screenshots.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_question_answers.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_question_card_widget.h"

#include <QHash>
#include <QVBoxLayout>

namespace {

class SampleAnswers final : public AiQuestionAnswers {
public:
    QHash<QString, QString> answers;
    std::optional<QString> questionAnswerFor(const QString& messageId, const QString& questionId) const override
    {
        // Answers are keyed as "messageId:questionId", so two cards can ask the same question and
        // differ in their answer. Testing with contains() keeps a stored empty answer apart from
        // no answer.
        const QString key = messageId + QLatin1Char(':') + questionId;
        return answers.contains(key) ? std::optional<QString>(answers.value(key)) : std::nullopt;
    }
    QCoro::Task<std::optional<QString>> submitQuestionAnswer(QString, std::optional<QString>, AiQuestionPrompt,
                                                             QStringList) override
    {
        // Finishes without storing anything, so submitting in a sample card leaves the hash as the
        // view set it up.
        co_return std::nullopt;
    }
};

AiQuestionOption option(const QString& id, const QString& label, const QString& description, bool recommended)
{
    AiQuestionOption made;
    made.id = id;
    made.label = label;
    // An empty text leaves the description at its default instead of assigning an empty string.
    if (!description.isEmpty())
        made.description = description;
    made.recommended = recommended;
    return made;
}

AiQuestionPrompt storageQuestion()
{
    AiQuestionPrompt question;
    question.id = QStringLiteral("storage");
    question.prompt = QStringLiteral("Where should the app keep its notes?");
    question.options = {option(QStringLiteral("local"), QStringLiteral("On the device"),
                               QStringLiteral("A local database; works offline."), true),
                        option(QStringLiteral("cloud"), QStringLiteral("In the cloud"),
                               QStringLiteral("Synced across devices; needs sign-in."), false),
                        option(QStringLiteral("both"), QStringLiteral("Both"), QString(), false)};
    return question;
}

QWidget* questionCardView(QMainWindow*)
{
    // Static because the cards on the returned page are given this object and the page outlives
    // the call. The insert below is repeatable, since it writes the same key each time.
    static SampleAnswers answers;
    answers.answers.insert(QStringLiteral("answered:storage"), QStringLiteral("On the device"));
    const auto [page, layout] = aiScreenshotPage();
    layout->addWidget(new AiQuestionCardWidget(answers, QStringLiteral("open"), storageQuestion()));

    AiQuestionPrompt screens;
    screens.id = QStringLiteral("screens");
    screens.prompt = QStringLiteral("Which screens should the first version have?");
    screens.multiSelect = true;
    screens.options = {option(QStringLiteral("list"), QStringLiteral("Note list"), QString(), false),
                       option(QStringLiteral("editor"), QStringLiteral("Editor"), QString(), false),
                       option(QStringLiteral("settings"), QStringLiteral("Settings"), QString(), false)};
    auto* multi = new AiQuestionCardWidget(answers, QStringLiteral("open"), screens);
    // No answer is stored under "open:screens", so the card's state comes from these calls: the
    // custom answer and two of the three options are toggled.
    multi->toggleCustomAnswer();
    multi->toggleOption(QStringLiteral("list"));
    multi->toggleOption(QStringLiteral("editor"));
    layout->addWidget(multi);

    // Same question as the first card, but the id "answered" matches the stored key
    // "answered:storage", whereas "open" matches none.
    layout->addWidget(new AiQuestionCardWidget(answers, QStringLiteral("answered"), storageQuestion()));
    layout->addStretch();
    return page;
}

} // namespace

ScreenshotViews aiChatHeaderScreenshotViews()
{
    ScreenshotViews views;
    views.emplaceBack(QStringLiteral("ai-question-card"), questionCardView);
    return views;
}
