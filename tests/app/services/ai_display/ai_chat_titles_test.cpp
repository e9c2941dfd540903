// Chat titles, answer messages and the answers of question cards.

#include "services/ai/context/ai_chat_display_helper.h"

#include "model/message/message_model.h"

#include <gtest/gtest.h>

namespace {

using H = AiChatDisplayHelper;

// Sets the three fields these tests vary; the rest of the message keeps its defaults.
MessageModel titleMessage(const QString& uid, MessageRole role, const QString& content)
{
    MessageModel m;
    m.uid = uid;
    m.role = role;
    m.content = content;
    return m;
}

// Id and prompt go into the JSON as they are, without escaping, so callers must pass text free of
// quotes and backslashes. The single option is always the same, since the tests look at ids and
// prompts.
QString questionFence(const QString& id, const QString& prompt)
{
    return QStringLiteral("```orvane-question\n{\"id\":\"%1\",\"prompt\":\"%2\",\"options\":[{\"id\":\"a\",\"label\":\"A\"}]}\n```")
        .arg(id, prompt);
}

TEST(AiChatTitlesTest, TitlesAreCleanedAndCut)
{
    struct Row {
        QString in;
        QString title;
    };
    // The cut is at 50 characters: 60 become 50 plus an ellipsis, exactly 50 stay whole. Blank
    // text and text made of markup characters alone both end up as the default title. An answer
    // message is titled by its answer, or by its question when no arrow line follows.
    const Row rows[] = {
        {"## Fix the **login** page\nmore detail", "Fix the login page"},
        {QString(60, 'a'), QString(50, 'a') + "\u2026"},
        {QString(50, 'b'), QString(50, 'b')},
        {"   \n ", "New conversation"},
        {"`~_*", "New conversation"},
        {"[Answer] Which database?\n\u2192 Postgres", "Postgres"},
        {"[Answer] Which  `stack`?", "Which stack?"},
        {"word   with\tgaps", "word with gaps"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(H::chatTitleFromMessage(row.in), row.title) << row.in.toStdString();

    // Index 0 is raised to 1, so the first two calls give the same title and no "Conversation 0"
    // can appear.
    EXPECT_EQ(H::defaultChatTitleForIndex(0), "Conversation 1");
    EXPECT_EQ(H::defaultChatTitleForIndex(1), "Conversation 1");
    EXPECT_EQ(H::defaultChatTitleForIndex(3), "Conversation 3");
    EXPECT_EQ(H::forkChatTitleFrom("  "), "Fork");
    EXPECT_EQ(H::forkChatTitleFrom("Build the API"), "Fork \u00b7 Build the API");
    // The limit of 40 applies to the source title alone; the prefix is not counted. 41 characters
    // become 40 plus an ellipsis.
    EXPECT_EQ(H::forkChatTitleFrom(QString(41, 'c')), "Fork \u00b7 " + QString(40, 'c') + "\u2026");
    EXPECT_EQ(H::displayTabTitle(""), "Conversation");
    EXPECT_EQ(H::displayTabTitle("# **Deploy** it"), "Deploy it");
    // The cut leaves no blank before the ellipsis: the gap after the 35 letters is gone together
    // with the tail.
    EXPECT_EQ(H::displayTabTitle(QString(35, 'd') + "      " + QString(10, 'e')), QString(35, 'd') + "\u2026");

    // Blanks around a default title are ignored and an empty title counts as default, but case
    // matters and nothing may follow the number. A title wrongly taken for default would be
    // treated as if the user had never named the chat.
    for (const char* title : {"Conversation 12", "", "  New chat ", "Chat 1", "Chat 7"})
        EXPECT_TRUE(H::isDefaultChatTitle(title)) << title;
    for (const char* title : {"conversation 2", "Conversation 2b", "My chat"})
        EXPECT_FALSE(H::isDefaultChatTitle(title)) << title;
}

TEST(AiChatTitlesTest, AnswerSegments)
{
    // The marker may be indented, but without its square brackets the word alone does not make an
    // answer.
    EXPECT_TRUE(H::isUserAnswerMessage("  [Answer] x"));
    EXPECT_FALSE(H::isUserAnswerMessage("Answer me"));
    EXPECT_EQ(H::userAnswerPreview("plain"), std::nullopt);
    EXPECT_EQ(H::userAnswerQuestionPrompt("[Answer] Which database?\n\u2192 Postgres"), "Which database?");

    const QString two = "[Answer] Which database?\n\u2192 Postgres\n[Answer] Which host?\n\u2192 Local";
    // In a pair the answer comes first and the question second, the reverse of their order in the
    // text.
    EXPECT_EQ(H::userAnswerPairs(two),
              (QList<H::AnswerPair>{{"Postgres", "Which database?"}, {"Local", "Which host?"}}));
    // Without an arrow line the answer is the segment's first line.
    EXPECT_EQ(H::userAnswerPairs("[Answer] Yes please"), (QList<H::AnswerPair>{{"Yes please", "Yes please"}}));
    EXPECT_TRUE(H::userAnswerPairs("no answer").isEmpty());
}

TEST(AiChatTitlesTest, QuestionAnswersFromTheLast24Messages)
{
    QList<MessageModel> messages;
    // The extra blanks in the first prompt must not stop the answer below from matching it. The
    // third block repeats the id "db".
    messages << titleMessage("a1", MessageRole::assistant,
                        "Two questions.\n" + questionFence("db", "Which   database?") + "\n" +
                            questionFence("host", "Which host?") + "\n" + questionFence("db", "Duplicate id"));
    messages << titleMessage("u1", MessageRole::user,
                        "[Answer] Which database?\n\u2192 Postgres\n[Answer] Something unknown\n\u2192 Local");
    // Has an arrow line but no answer marker, so it must not touch the result.
    messages << titleMessage("u2", MessageRole::user, "Not an answer\n\u2192 ignored");
    const QHash<QString, QString> answers = H::questionAnswersFromHistory(messages);
    // An unknown prompt goes to the most recently asked question.
    EXPECT_EQ(answers, (QHash<QString, QString>{{"a1:db", "Postgres"}, {"a1:host", "Local"}}));

    // A later answer replaces an earlier one; with nothing asked there is no key.
    messages << titleMessage("u3", MessageRole::user, "[Answer] Which database?\n\u2192 SQLite");
    EXPECT_EQ(H::questionAnswersFromHistory(messages).value("a1:db"), "SQLite");
    EXPECT_TRUE(H::questionAnswersFromHistory({titleMessage("u", MessageRole::user, "[Answer] Q\n\u2192 A")}).isEmpty());

    // With 30 messages, a question asked in the first 6 is out of sight.
    QList<MessageModel> long_;
    // The question goes in at index 0. With the 28 fillers and the answer the list holds 30
    // messages, so the last 24 start at index 6 and leave it out.
    long_ << titleMessage("early", MessageRole::assistant, questionFence("q", "Early?"));
    for (int i = 1; i < 29; ++i)
        long_ << titleMessage(QString::number(i), MessageRole::user, "chatter");
    long_ << titleMessage("late", MessageRole::user, "[Answer] Early?\n\u2192 Yes");
    EXPECT_TRUE(H::questionAnswersFromHistory(long_).isEmpty());
    // Takes out six fillers behind the question. It is now the 24th message from the end, the
    // oldest one still looked at, and the answer finds it.
    long_.remove(1, 6); // now 24 messages
    EXPECT_EQ(H::questionAnswersFromHistory(long_), (QHash<QString, QString>{{"early:q", "Yes"}}));
}

TEST(AiChatTitlesTest, SummariesAndCopyableText)
{
    EXPECT_EQ(H::chatSummary("Done: added the login page."), "Done: added the login page.");
    // Bare code has no visible summary: the text itself, cut at 280.
    const QString code = "```\n" + QString(300, 'w') + "\n```";
    // The fences count towards the 280: the text has 4 + 300 + 4 = 308 characters, and the cut
    // falls inside the run of letters, so the closing fence is lost.
    EXPECT_EQ(H::chatSummary(code), code.first(280) + "\u2026");
    EXPECT_EQ(H::chatSummary("```\nx\n```"), "```\nx\n```");
    // Blanks around the text are trimmed before it is offered for copying.
    EXPECT_EQ(H::copyableAssistantText("  Done: added the login page.  "), "Done: added the login page.");
}

} // namespace
