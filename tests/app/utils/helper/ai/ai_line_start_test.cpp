// The prefix test that lets line readers skip their anchored patterns: it may
// say yes too often, never no for a line one of those patterns matches.

#include "utils/helper/ai/ai_line_start.h"
#include "utils/helper/js/js_regex.h"

#include <gtest/gtest.h>

TEST(AiLineStartTest, NeverRejectsALineTheCaselessPatternMatches)
{
    const JsRegex status(u"^(?:status|title|run):\\s*(.+)$", JsRegex::CaseInsensitive);
    const struct {
        const char16_t* line;
        bool mayStart;
    } cases[] = {
        {u"status: done", true},
        {u"STATUS: done", true},
        {u"Title: Analyze", true},
        {u"\u017Ftatus: done", true}, // long s folds onto "s" in a caseless pattern
        {u"output line", false},
        {u"$ dart analyze", false},
        {u"", false},
    };
    for (const auto& c : cases) {
        const QString line = QString::fromUtf16(c.line);
        EXPECT_EQ(aiLineMayStartWith(line, u"str"), c.mayStart) << line.toStdString();
        if (status.hasMatch(line)) {
            EXPECT_TRUE(aiLineMayStartWith(line, u"str")) << line.toStdString();
        }
    }
    EXPECT_TRUE(aiLineMayStartWith(u"- [x] done", u"-*[0123456789"));
    EXPECT_TRUE(aiLineMayStartWith(u"3. step", u"-*[0123456789"));
    EXPECT_FALSE(aiLineMayStartWith(u"Plain prose", u"-*[0123456789"));
}
