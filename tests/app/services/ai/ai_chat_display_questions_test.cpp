/*
 * Checks how questions written as JSON are parsed, found in a message and stripped from its
 * visible text. Fixed examples pin down single rules, such as which options survive or how far
 * apart the keys of a bare object may stand. The faster searches are then compared on random texts
 * with plain, slow versions of the same rule, two of which rely on walkObject in this file. A
 * mismatch there means that the two versions disagree, so a change of the rule has to be made in
 * both.
 */
#include "services/ai/core/ai_balanced_json_scan.h"
#include "services/ai/context/ai_chat_display_helper.h"

#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include "support/random_seed.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Display = AiChatDisplayHelper;

QString question(const QString& id, const QString& options = QStringLiteral("[\"Yes\",\"No\"]"))
{
    // The options go in as raw JSON, so a caller passes the brackets and quotes too. Giving arg
    // both values at once fills the two markers in a single pass, so a "%2" inside the id would
    // not be replaced.
    return QStringLiteral("{\"id\":\"%1\",\"prompt\":\"Proceed?\",\"options\":%2}").arg(id, options);
}

TEST(AiChatDisplayQuestionsTest, ParseQuestion)
{
    // Ids and labels are trimmed, but the description keeps its spaces. A "(Recommended)" suffix
    // leaves both the id and the label of a plain text option and sets its flag instead. In an
    // object the text "yes" also sets that flag, and "no" does not.
    const auto q = Display::parseQuestion(QStringLiteral(
        "{\"id\":\" q1 \",\"prompt\":\"Pick\",\"options\":[\"Blue (Recommended)\",\" Red \",{\"id\":\"g\",\"label\":\"Green\","
        "\"description\":\" calm \",\"recommended\":\"yes\"},{\"id\":\"n\",\"label\":\"No\",\"recommended\":\"no\"},"
        "{\"label\":\"no id\"},7],\"allowCustom\":\"false\",\"multiSelect\":\"true\"}"));
    ASSERT_TRUE(q.has_value());
    EXPECT_EQ(q->id, QStringLiteral("q1"));
    // Of the six entries four remain: the object without an id and the number 7 are dropped
    // without making the question invalid.
    ASSERT_EQ(q->options.size(), 4);
    EXPECT_EQ(q->options[0], (AiQuestionOption{"Blue", "Blue", std::nullopt, true}));
    EXPECT_EQ(q->options[1], (AiQuestionOption{"Red", "Red", std::nullopt, false}));
    EXPECT_EQ(q->options[2], (AiQuestionOption{"g", "Green", QStringLiteral(" calm "), true}));
    EXPECT_FALSE(q->options[3].recommended);
    // Texts do not count for the two flags.
    EXPECT_TRUE(q->allowCustom);
    // The text "true" leaves this flag off, just as the text "false" left allowCustom on; the real
    // booleans further down do change both.
    EXPECT_FALSE(q->multiSelect);
    // Blue and Green are both recommended, and the first one in the list is returned.
    EXPECT_EQ(q->recommendedOption()->id, QStringLiteral("Blue"));

    // In turn: no options at all, no option left after the one without an id is dropped, an array
    // instead of an object, an object that never closes, an empty text, and no id.
    for (const char* bad : {"{\"id\":\"a\",\"prompt\":\"p\"}", "{\"id\":\"a\",\"prompt\":\"p\",\"options\":[{\"label\":\"x\"}]}",
                            "[1]", "{\"id\":\"a\",\"prompt\":\"p\",\"options\":[\"x\"]", "", "{\"prompt\":\"p\",\"options\":[\"x\"]}"})
        EXPECT_FALSE(Display::parseQuestion(QString::fromUtf8(bad)).has_value()) << bad;
    const auto flags = Display::parseQuestion(
        QStringLiteral("{\"id\":\"a\",\"prompt\":\"p\",\"options\":[\"(Recommended)\"],\"allowCustom\":false,\"multiSelect\":true}"));
    ASSERT_TRUE(flags.has_value());
    EXPECT_FALSE(flags->allowCustom);
    EXPECT_TRUE(flags->multiSelect);
    // Taking the suffix away would leave an empty label here, so the text stays whole while the
    // flag is still set.
    EXPECT_EQ(flags->options[0].label, QStringLiteral("(Recommended)"));
    EXPECT_TRUE(flags->options[0].recommended);
}

TEST(AiChatDisplayQuestionsTest, ExtractReadsBlocksFirstAndDedupesById)
{
    const QString block = QStringLiteral("```orvane-question\n") + question("q1", "[\"From block\"]") + QStringLiteral("\n```\n");
    // The id q1 occurs twice, in the block and as a bare object. The bare copy is dropped, so four
    // payloads give three questions, and q1 keeps the option of the block.
    const QString text = QStringLiteral("Intro\n") + block + QStringLiteral("Also ") + question("q1", "[\"Bare\"]")
                         + QStringLiteral("\n```json\n") + question("q2") + QStringLiteral("\n```\n") + question("q3");
    const auto questions = Display::extractQuestions(text);
    ASSERT_EQ(questions.size(), 3);
    EXPECT_EQ(questions[0].options[0].label, QStringLiteral("From block"));
    EXPECT_EQ(questions[1].id, QStringLiteral("q2"));
    EXPECT_EQ(questions[2].id, QStringLiteral("q3"));
    // An open question block is not read, and a bare object inside it is not
    // a separate question either when its block is still being written.
    EXPECT_TRUE(Display::extractQuestions(QStringLiteral("```orvane-question\n{\"id\":\"q\"")).isEmpty());
}

TEST(AiChatDisplayQuestionsTest, WindowOfBareObjects)
{
    // 2500 characters from the "{" must hold the three members.
    const QString padded = QStringLiteral("{\"pad\":\"") + QString(2500, u'x')
                           + QStringLiteral("\",\"id\":\"far\",\"prompt\":\"p\",\"options\":[\"a\"]}");
    // The padding alone puts the "id" key more than 2500 characters behind the brace, so the bare
    // object is passed over. The same object inside a json fence is found, since the window does
    // not apply there.
    EXPECT_TRUE(Display::extractQuestions(QStringLiteral("Text ") + padded).isEmpty());
    EXPECT_EQ(Display::extractQuestions(QStringLiteral("```json\n") + padded + QStringLiteral("\n```")).size(), 1);
    const QString justInside = QStringLiteral("{\"id\":\"near\",\"prompt\":\"p\",\"pad\":\"") + QString(2400, u'x')
                               + QStringLiteral("\",\"options\":[\"a\"]}");
    // The last of the three keys ends 2444 characters from the brace: 33 before the padding, 2400
    // of padding, 2 for the closing quote and comma, and 9 for the quoted "options".
    EXPECT_EQ(Display::extractQuestions(justInside).size(), 1);
    // Braces and escaped quotes inside strings do not end the object.
    const QString tricky = QStringLiteral("{\"id\":\"t\",\"prompt\":\"a } \\\" { b\",\"options\":[\"}\"]} tail");
    const auto found = Display::extractQuestions(tricky);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].prompt, QStringLiteral("a } \" { b"));
}

TEST(AiChatDisplayQuestionsTest, StripPayloads)
{
    const QString text = QStringLiteral("Before\n```json\n") + question("q1") + QStringLiteral("\n```\nMiddle ")
                         + question("q2") + QStringLiteral("\n\n\n\n```json\n{\"a\":1}\n```\nEnd");
    // The fenced question and the bare one both go, while the json block that holds no question
    // stays. The four line feeds after the second question shrink to two.
    EXPECT_EQ(Display::stripQuestionPayloads(text), QStringLiteral("Before\n\nMiddle \n\n```json\n{\"a\":1}\n```\nEnd"));
    // The object is cut short and ends in a stray word, so it could not be parsed, yet its lines
    // are still recognised as those of a question. Prose that merely uses the words "prompt" and
    // "options" is not.
    EXPECT_TRUE(Display::isMostlyQuestionJson(QStringLiteral("{\n\"id\": \"x\",\n\"prompt\": \"p\",\n\"options\": [\nnope")));
    EXPECT_FALSE(Display::isMostlyQuestionJson(QStringLiteral("prompt and options\nare words\nhere")));
}

// Where the object that opens at `open` ends, walking from there; -1 when the
// text ends first.
qsizetype walkObject(const QString& text, qsizetype open)
{
    // `open` must be the index of a "{", so that depth is 1 after the first step. The result is
    // one past the matching brace: for {"a}"} it is 6, because the brace at index 3 lies inside a
    // string.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inString) {
            // A backslash protects exactly one character, so in \\" the quote still ends the
            // string. Outside strings a backslash has no effect.
            if (escaped)
                escaped = false;
            else if (c == u'\\')
                escaped = true;
            else if (c == u'"')
                inString = false;
            continue;
        }
        if (c == u'"')
            inString = true;
        else if (c == u'{')
            ++depth;
        else if (c == u'}' && --depth == 0)
            return i + 1;
    }
    return -1;
}

// The balanced-object scan against a walk from each brace, on random texts
// made of the characters that matter.
TEST(AiChatDisplayQuestionsTest, BalancedScanMatchesTheWalkFromEachBrace)
{
    const auto walk = walkObject;
    const unsigned seed = 4711;
    std::mt19937 random(seed);
    // Six characters are drawn by the indexes 0 to 5, which leaves out the terminating null of the
    // literal.
    const char16_t alphabet[] = u"{}\"\\a ";
    for (int round = 0; round < 300; ++round) {
        QString text;
        const int length = std::uniform_int_distribution<int>(0, 60)(random);
        for (int i = 0; i < length; ++i)
            text += QChar(alphabet[std::uniform_int_distribution<int>(0, 5)(random)]);
        // One scan of the text has to answer for each brace in it. That includes braces which lie
        // inside a string when read from the start of the text, since the walk begins outside any
        // string wherever it starts.
        const AiBalancedJsonScan scan(text);
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == u'{') {
                ASSERT_EQ(scan.objectEnd(i), walk(text, i)) << "seed " << seed << " text " << text.toStdString();
            }
        }
    }
}

// The bare-object search against its plain reading: from each "{" not inside
// an earlier candidate, the three keys must all start within the window, and
// the object must close. Random texts of keys, braces, quotes and padding long
// enough to cross the window.
TEST(AiChatDisplayQuestionsTest, ObjectCandidatesMatchTheSearchFromEachBrace)
{
    const QString keys[] = {QStringLiteral("\"id\""), QStringLiteral("\"prompt\""), QStringLiteral("\"options\"")};
    const auto reference = [&](const QString& text) {
        QStringList found;
        // A shortcut that changes no result: a key that occurs nowhere would fail the window test
        // at each brace anyway.
        for (const QString& key : keys) {
            if (!text.contains(key))
                return found;
        }
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] != u'{')
                continue;
            const qsizetype windowEnd = std::min(text.size(), i + Display::questionWindowLength);
            bool inWindow = true;
            for (const QString& key : keys) {
                // Looking at the first occurrence is enough, because a later one would end further
                // away. The whole key has to fit, and it may end exactly at the window's end. It
                // need not lie inside the object: {} followed closely by the three keys still
                // gives the candidate {}.
                const qsizetype at = text.indexOf(key, i);
                inWindow = inWindow && at >= 0 && at + key.size() <= windowEnd;
            }
            // The window limits only the keys; the object itself may close far beyond it.
            const qsizetype end = inWindow ? walkObject(text, i) : -1;
            if (end >= 0) {
                found.append(text.mid(i, end - i));
                // The loop's own step then lands just behind the object, so braces nested in it
                // yield no candidates. After a brace that failed, the search moves on by one
                // character, and an inner brace can still succeed.
                i = end - 1;
            }
        }
        return found;
    };
    const unsigned seed = 6174;
    std::mt19937 random(seed);
    // Two long paddings and a short one already make 2500 characters, so keys fall on both sides
    // of the window's end.
    const QString pieces[] = {QStringLiteral("{"), QStringLiteral("}"), QStringLiteral("\""), QStringLiteral("\\"),
                              QStringLiteral(":"), keys[0], keys[1], keys[2], QString(300, u'x'), QString(1100, u'y')};
    for (int round = 0; round < 200; ++round) {
        QString text;
        const int count = std::uniform_int_distribution<int>(0, 40)(random);
        for (int i = 0; i < count; ++i)
            text += pieces[std::uniform_int_distribution<int>(0, 9)(random)];
        ASSERT_EQ(Display::jsonObjectCandidates(text), reference(text)) << "seed " << seed << " round " << round;
    }
}

TEST(AiChatDisplayQuestionsTest, LineFeedRunsCollapseAsTheirPattern)
{
    // Texts with no fence and no object, so that collapsing the runs of line
    // feeds is all the strip does; it must equal the pattern it replaced.
    const JsRegex runs(u"\\n{3,}");
    // Only "\n" itself forms a run. A "\r" or the line separator between line feeds interrupts it,
    // so three "\r\n" in a row must stay as they are.
    const QStringList pieces = {QStringLiteral("\n"), QStringLiteral("\n\n\n"), QStringLiteral("\r"),
                                QStringLiteral("\r\n"), QStringLiteral(" "), QStringLiteral("x"),
                                QStringLiteral("\u2028")};
    const testsupport::RandomSeed seed;
    std::mt19937 rng(seed.derived(9));
    // Both ends are included, so a round may draw no piece at all and test the empty text.
    const auto pick = [&](int most) { return std::uniform_int_distribution<int>(0, most)(rng); };
    for (int round = 0; round < 3000; ++round) {
        QString text;
        for (int i = pick(16); i > 0; --i)
            text += pieces[pick(pieces.size() - 1)];
        // A blank text is expected back unchanged: three line feeds alone stay three, while behind
        // an "x" they become two.
        const QString expected = jsIsBlank(text) ? text : runs.replaceAll(text, u"\n\n");
        EXPECT_EQ(Display::stripQuestionPayloads(text), expected) << "round " << round;
    }
}

} // namespace
