// The question card: the recommended option preselected for a single-select
// question, the custom answer's interplay with the options, one submission
// at a time, the answered form from any source, and a refusal that keeps
// the choice. Also the controller's least submission road.

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_question_answers_from_controller.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_question_card_widget.h"

#include "support/ai/question_answers_fake.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

AiQuestionOption option(const QString& id, const QString& label, bool recommended = false)
{
    AiQuestionOption made;
    made.id = id;
    made.label = label;
    made.recommended = recommended;
    return made;
}

AiQuestionPrompt question(bool multiSelect, QList<AiQuestionOption> options, bool allowCustom = true)
{
    AiQuestionPrompt made;
    made.id = "q1";
    made.prompt = "Which database?";
    made.options = std::move(options);
    made.multiSelect = multiSelect;
    made.allowCustom = allowCustom;
    return made;
}

// The default index of -1 equals none of the three positions, so no option is flagged; an index of
// 1 flags only "b". Test expectations name the ids "a", "b" and "c", while the answered label
// shows the option texts.
AiQuestionPrompt threeOptions(bool multiSelect, int recommendedIndex = -1)
{
    return question(multiSelect, {option("a", "Postgres", recommendedIndex == 0),
                                  option("b", "SQLite", recommendedIndex == 1),
                                  option("c", "None", recommendedIndex == 2)});
}

// One shown, focused card over a fake answer store. The store is declared before the widget, so it
// exists when the constructor hands it on and is destroyed only after the widget is gone.
struct Card {
    FakeQuestionAnswers answers;
    std::unique_ptr<AiQuestionCardWidget> widget;

    explicit Card(AiQuestionPrompt prompt)
        : widget(std::make_unique<AiQuestionCardWidget>(answers, "m1", std::move(prompt)))
    {
        widget->resize(420, 400);
        widget->show();
        // The field reads keys only while its window is active.
        QApplication::setActiveWindow(widget.get());
        // This has to be an EXPECT: a fatal assertion returns a value-less result from its
        // function, which a constructor does not allow. A failed wait is therefore reported, but
        // the test body still runs.
        EXPECT_TRUE(QTest::qWaitForWindowActive(widget.get()));
    }
    // The index is the option's place in the prompt, 0 to 2 for threeOptions; at() asserts on
    // anything outside the list.
    void tap(int index) { QTest::mouseClick(widget->optionTiles().at(index), Qt::LeftButton); }
    void tapCustom() { QTest::mouseClick(widget->customTile(), Qt::LeftButton); }
    // Focuses the editor first, then sends one key event per character. Nothing is cleared, so a
    // second call adds to what the field already holds.
    void type(const QString& text)
    {
        widget->customField()->editor()->setFocus();
        QTest::keyClicks(widget->customField()->editor(), text);
    }
    // Clicks whether or not the button is enabled. A disabled button ignores the click, so tests
    // can press it to prove that nothing is sent.
    void pressContinue() { QTest::mouseClick(widget->continueButton(), Qt::LeftButton); }
    bool canContinue() const { return widget->continueButton()->isEnabled(); }
};

TEST(AiQuestionCardWidget, SingleSelectStartsOnTheRecommendedOption)
{
    struct Case {
        int flagged;
        QString selected;
    };
    // With index 1 flagged the card starts on "b". With nothing flagged it falls back to the first
    // option, "a".
    for (const Case& c : {Case{1, "b"}, Case{-1, "a"}}) {
        Card card(threeOptions(false, c.flagged));
        EXPECT_EQ(card.widget->selectedOptionIds(), QStringList{c.selected}) << c.flagged;
        // Letter i of "abc" is the id of option i, so exactly the preselected option must carry
        // the badge. In the second case that is "a", although its own recommended flag is false.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(card.widget->optionTiles().at(i)->hasRecommendedBadge(), QString("abc").at(i) == c.selected);
        EXPECT_TRUE(card.canContinue());
    }
}

TEST(AiQuestionCardWidget, MultiSelectStartsEmptyAndFollowsTicks)
{
    // Option "a" is flagged as recommended, yet a multi-select card must not tick it on its own.
    Card card(threeOptions(true, 0));
    EXPECT_TRUE(card.widget->selectedOptionIds().isEmpty());
    EXPECT_FALSE(card.canContinue());
    card.tap(2);
    card.tap(0);
    EXPECT_EQ(card.widget->selectedOptionIds(), (QStringList{"c", "a"})); // selection order
    EXPECT_TRUE(card.canContinue());
    // A second tap on a ticked option removes it. Once both are gone the selection is empty and
    // Continue is disabled again.
    card.tap(2);
    card.tap(0);
    EXPECT_FALSE(card.canContinue());
}

TEST(AiQuestionCardWidget, CustomAnswerAndOptionsReplaceEachOther)
{
    // Starting with "b" preselected makes the loss of the selection visible when the custom tile
    // opens.
    Card single(threeOptions(false, 1));
    single.tapCustom();
    EXPECT_TRUE(single.widget->isCustomAnswerMode());
    EXPECT_TRUE(single.widget->selectedOptionIds().isEmpty());
    EXPECT_TRUE(single.widget->customField()->isVisible());
    single.type("   ");
    EXPECT_FALSE(single.canContinue()) << "spaces alone are no answer";
    // The field now holds three spaces followed by "Redis"; the leading blanks do not keep
    // Continue disabled.
    single.type("Redis");
    EXPECT_TRUE(single.canContinue());
    // In a single-select question, picking an option both closes the custom field and throws its
    // text away.
    single.tap(0);
    EXPECT_FALSE(single.widget->isCustomAnswerMode());
    EXPECT_TRUE(single.widget->customField()->text().isEmpty());
    EXPECT_FALSE(single.widget->customField()->isVisible());
    EXPECT_EQ(single.widget->selectedOptionIds(), QStringList{"a"});

    // Closing the custom field keeps its text.
    Card kept(threeOptions(false));
    // The custom tile is a toggle: the taps open it, close it and open it again. Closing it this
    // way keeps the text, unlike picking an option as above.
    kept.tapCustom();
    kept.type("Mongo");
    kept.tapCustom();
    kept.tapCustom();
    EXPECT_EQ(kept.widget->customField()->text(), "Mongo");
}

TEST(AiQuestionCardWidget, MultiSelectTicksAfterTheCustomFieldStay)
{
    struct Case {
        QString typed;
        std::optional<QString> customSent;
        QString shown;
    };
    // The first case has both custom text and ticked options, and the answered label shows the
    // text alone. In the second only blanks are typed, so the label falls back to the option
    // labels, joined in selection order.
    for (const Case& c : {Case{"Both, mirrored", QString("Both, mirrored"), "You chose: Both, mirrored"},
                          Case{"  ", QString(""), "You chose: Postgres, None"}}) {
        Card card(threeOptions(true));
        // "SQLite" is ticked before the custom tile opens, so its absence from the later selection
        // shows that opening cleared it. The ticks made afterwards must survive the typing.
        card.tap(1);
        card.tapCustom();
        EXPECT_TRUE(card.widget->selectedOptionIds().isEmpty()) << "opening the custom tile empties the selection";
        card.tap(0);
        card.tap(2);
        card.type(c.typed);
        EXPECT_EQ(card.widget->selectedOptionIds(), (QStringList{"a", "c"}));
        card.pressContinue();
        // A fatal check, since the lines below read the first submission and the list may be
        // empty.
        ASSERT_EQ(card.answers.submissions.size(), 1);
        EXPECT_EQ(card.answers.submissions.at(0).customText, c.customSent);
        EXPECT_EQ(card.answers.submissions.at(0).selectedOptionIds, (QStringList{"a", "c"}));
        EXPECT_EQ(card.widget->answerLabel()->text(), c.shown);
    }
}

TEST(AiQuestionCardWidget, SubmitsOnceThenShowsTheChoice)
{
    Card card(threeOptions(false, 1));
    // Keeps the submission unfinished until the test completes it, so that the state in between
    // can be examined.
    card.answers.answerAtOnce = false;
    card.pressContinue();
    card.pressContinue();
    EXPECT_TRUE(card.widget->isSubmitting());
    EXPECT_FALSE(card.canContinue());
    EXPECT_TRUE(card.widget->continueButton()->text().isEmpty()) << "the progress circle stands in for the label";
    // Tries the remaining ways to send while the first submission is pending: Enter in the custom
    // field and a direct submit(). The direct call does not pass through the disabled button, so
    // the card itself has to hold it back.
    card.tapCustom();
    card.type("Other");
    QTest::keyClick(card.widget->customField()->editor(), Qt::Key_Return);
    card.widget->submit();
    EXPECT_EQ(card.answers.submissions.size(), 1);
    EXPECT_EQ(card.answers.submissions.at(0).messageId, "m1");
    EXPECT_EQ(card.answers.submissions.at(0).questionId, "q1");

    // Finishes the held submission; the event loop then gets a turn so the card can take up the
    // result.
    card.answers.pending->complete(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(card.widget->isSubmitting());
    EXPECT_TRUE(card.widget->isAnswered());
    // The label names the option that was submitted, not the "Other" typed while the answer was on
    // its way.
    EXPECT_EQ(card.widget->answerLabel()->text(), "You chose: SQLite");
    EXPECT_FALSE(card.widget->continueButton()->isVisible());
    card.tap(0);
    card.widget->submit();
    EXPECT_EQ(card.answers.submissions.size(), 1) << "an answered card takes no more input";
}

TEST(AiQuestionCardWidget, EnterInTheCustomFieldSubmits)
{
    Card card(threeOptions(false));
    card.tapCustom();
    card.type("Redis");
    // After this the field holds "Redis" and a line break, but the text submitted below is plain
    // "Redis": the trailing break is not sent.
    QTest::keyClick(card.widget->customField()->editor(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(card.answers.submissions.isEmpty()) << "Shift+Enter breaks the line";
    QTest::keyClick(card.widget->customField()->editor(), Qt::Key_Return);
    ASSERT_EQ(card.answers.submissions.size(), 1);
    EXPECT_EQ(card.answers.submissions.at(0).customText, QString("Redis"));
}

TEST(AiQuestionCardWidget, AnAnswerStoredElsewhereTurnsTheCardAnswered)
{
    // An answer may be stored under message and question id together, or under the question id
    // alone; the card must recognise both. The key "other:q2" matches neither form and must leave
    // the card open.
    for (const QString& key : {QString("m1:q1"), QString("q1")}) {
        Card card(threeOptions(false));
        EXPECT_FALSE(card.widget->isAnswered());
        card.answers.setAnswer("other:q2", "unrelated");
        EXPECT_FALSE(card.widget->isAnswered());
        card.answers.setAnswer(key, "Postgres");
        EXPECT_TRUE(card.widget->isAnswered()) << key.toStdString();
        EXPECT_EQ(card.widget->answerLabel()->text(), "You chose: Postgres");
    }
}

TEST(AiQuestionCardWidget, ARefusalKeepsTheChoiceForAnotherTry)
{
    Card card(threeOptions(true));
    // While this is set the fake turns submissions down but still records them, which is why the
    // count reaches 2 after the second press.
    card.answers.refusal = QString("No agent is waiting.");
    card.tap(1);
    card.pressContinue();
    EXPECT_FALSE(card.widget->isSubmitting());
    EXPECT_FALSE(card.widget->isAnswered());
    EXPECT_EQ(card.widget->selectedOptionIds(), QStringList{"b"});
    EXPECT_TRUE(card.canContinue());
    card.answers.refusal.reset();
    card.pressContinue();
    EXPECT_EQ(card.answers.submissions.size(), 2);
    EXPECT_TRUE(card.widget->isAnswered());
}

TEST(AiQuestionAnswersFromController, AnAnswerThatCannotGoOnIsForgottenSoTheCardCanBeAnsweredAgain)
{
    // No agent waits and no chat is open: the answers cannot be sent on as a
    // prompt, so nothing is kept and both cards stay open.
    ControllerAiAssistant controller;
    // The order of declaration matters: the controller must outlive the answers built on it, and
    // the answers must outlive both cards.
    AiQuestionAnswersFromController answers(controller);
    AiQuestionCardWidget first(answers, "m1", threeOptions(true));
    // The same question "q1" under another message. An answer kept under the bare question id
    // would turn this card answered too, so it shows whether anything was left behind.
    AiQuestionCardWidget again(answers, "m2", threeOptions(true));
    // The cards are never shown, so the test calls the widget's methods directly instead of
    // sending clicks.
    first.toggleOption("c");
    first.toggleOption("a");
    first.submit();
    // Several turns of the event loop let queued steps of the submission run; checking at once
    // could pass merely because the outcome had not arrived yet.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(answers.questionAnswerFor("m1", "q1"), std::nullopt);
    EXPECT_FALSE(first.isAnswered());
    EXPECT_FALSE(again.isAnswered());
}

} // namespace
