#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include <gtest/gtest.h>

namespace {

// White space by the script engine's definition, on every character where
// that definition and Qt's (QChar::isSpace) are worth comparing.
struct SpaceRow {
    char16_t c;
    bool js;
};

const SpaceRow spaceTable[] = {
    {u'\t', true},  {u'\n', true},  {0x0B, true},    {u'\f', true},   {u'\r', true},   {u' ', true},
    {0x0085, false}, // NEL: Qt trims it, a script engine does not
    {0x00A0, true},  {0x1680, true}, {0x180E, false}, {0x2000, true}, {0x200A, true},  {0x200B, false},
    {0x2028, true},  {0x2029, true}, {0x202F, true},  {0x205F, true}, {0x3000, true},
    {0xFEFF, true},  // BOM: a script engine trims it, Qt does not
    {u'a', false},   {0x00AD, false},
};

TEST(JsTextTest, WhiteSpaceTableMatchesTrimAndRegexSpace)
{
    static const JsRegex space(u"^\\s$");
    static const JsRegex nonSpace(u"^\\S$");
    static const JsRegex spaceInClass(u"^[x\\s]$");
    for (const SpaceRow& row : spaceTable) {
        const QString one(QChar(row.c));
        SCOPED_TRACE(QString::number(row.c, 16).toStdString());
        EXPECT_EQ(jsIsWhiteSpace(row.c), row.js);
        EXPECT_EQ(space.hasMatch(one), row.js);
        EXPECT_EQ(nonSpace.hasMatch(one), !row.js);
        EXPECT_EQ(spaceInClass.hasMatch(one), row.js);
        const QString padded = one + QStringLiteral("x") + one;
        EXPECT_EQ(jsTrim(padded), row.js ? QStringLiteral("x") : padded);
        EXPECT_EQ(jsTrimStart(padded), row.js ? QStringLiteral("x") + one : padded);
        EXPECT_EQ(jsTrimEnd(padded), row.js ? one + QStringLiteral("x") : padded);
        EXPECT_EQ(jsIsBlank(one), row.js);
        // The view, read inline where both ends are printable ASCII, trims
        // as the copy does with either end spaced.
        for (const QString& text : {padded, one + QStringLiteral("x"), QStringLiteral("x") + one})
            EXPECT_EQ(jsTrimmedView(text), jsTrim(text));
    }
    // The two places where Qt's notion differs.
    EXPECT_EQ(QString(QChar(0xFEFF)).trimmed().size(), 1);
    EXPECT_TRUE(QString(QChar(0x85)).trimmed().isEmpty());
}

TEST(JsTextTest, TrimEdges)
{
    EXPECT_EQ(jsTrim(u""), QString());
    EXPECT_EQ(jsTrim(u" \n\u3000 "), QString());
    EXPECT_TRUE(jsIsBlank(u""));
    EXPECT_EQ(jsTrim(u" a b "), QStringLiteral("a b"));
    // The views trim the same set, without a copy.
    const QString padded = QString::fromUtf16(u"\ufeff a b\u00a0\r");
    EXPECT_EQ(jsTrimmedView(padded), jsTrim(padded));
    EXPECT_EQ(jsTrimmedEndView(padded), jsTrimEnd(padded));
    EXPECT_TRUE(jsTrimmedView(u" \n").isEmpty());
}

} // namespace
