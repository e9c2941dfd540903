/*
 * Checks the text block that carries a file's diff card through the chat: writing it, reading it
 * back, replacing it and completing its counts. A card is encoded as JSON inside a fence whose
 * header holds the path; the reader gets the body alone, so callers pass the path beside it, with
 * maps of current and baseline texts to fill gaps. A new block replaces an earlier one whose path
 * refers to the same file. The last test compares the fast text reader with a reference that goes
 * through a JSON value, on random bodies.
 */
#include "services/ai/tools/ai_cursor_file_diff_helper.h"

#include "support/random_seed.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Helper = AiCursorFileDiffHelper;

// The two numbers at the end are the old and the new line number. An added line has only the new
// one, a removed line only the old one, and context has both.
AiDiffLine add(const QString& text, int n) { return {AiDiffLineType::add, text, std::nullopt, n}; }
AiDiffLine remove(const QString& text, int o) { return {AiDiffLineType::remove, text, o, std::nullopt}; }

// Cuts out the JSON between marker and closing fence: 4 is the length of the marker's end with its
// newline, 5 that of the newline, three backticks and newline at the close. The block must contain
// the marker and be closed, or the slice is wrong.
QString bodyOf(const QString& block)
{
    const qsizetype marker = block.indexOf("-->\n");
    return block.sliced(marker + 4).chopped(5);
}

TEST(AiCursorFileDiffBlockTest, RoundTripsWithEscapedQuotes)
{
    AiFileDiffActivity card;
    // The outer blanks are trimmed when the block is written, and the quotes are escaped in the
    // header, outside the JSON.
    card.path = " lib/say \"hi\".dart ";
    card.additions = 1;
    card.deletions = 1;
    card.previewLines = {remove("old \"q\"", 3), add("new", 3), {AiDiffLineType::context, "ctx", 4, 4}};
    card.hunkCount = 1;
    card.remainingLineCount = 2;
    card.diffString = "@@ -3 +3 @@\n-old\n+new";
    card.oldContent = "a\nold \"q\"\n";
    card.newContent = "a\nnew\n";
    const auto block = Helper::fileDiffFenceFromActivity(card);
    ASSERT_TRUE(block);
    // The order of the members is part of the expected text. A line number that is not set leaves
    // its key out, so the removed line has an o and no n.
    EXPECT_TRUE(block->startsWith("\n```orvane-file path=\"lib/say \\\"hi\\\".dart\"\n<!-- orvane-cursor-file-diff -->\n{"
                                  "\"additions\":1,\"deletions\":1,\"isNewFile\":false,\"isStreaming\":false,"
                                  "\"remainingLineCount\":2,\"hunkCount\":1,\"previewLines\":[{\"t\":\"remove\","
                                  "\"text\":\"old \\\"q\\\"\",\"o\":3},{\"t\":\"add\",\"text\":\"new\",\"n\":3},"))
        << block->toStdString();
    EXPECT_TRUE(block->endsWith("\"diffString\":\"@@ -3 +3 @@\\n-old\\n+new\"}\n```\n")) << block->toStdString();

    // The upsert search reads the escaped path back and replaces the block.
    const QString text = "Intro" + *block + "Outro";
    AiFileDiffActivity next = card;
    next.additions = 7;
    const QString replaced = Helper::upsertSynthesizedFence(text, *Helper::fileDiffFenceFromActivity(next),
                                                            "lib/say \"hi\".dart");
    EXPECT_EQ(replaced, "Intro\n" + Helper::fileDiffFenceFromActivity(next)->mid(1) + "Outro");

    // The maps are empty, so whatever the card holds must come from the body. The path isn't in
    // the body and has to be given, trimmed as the header has it.
    const auto read = Helper::activityFromFenceBody(bodyOf(*block), {}, {}, false, card.path.trimmed());
    ASSERT_TRUE(read);
    AiFileDiffActivity expected = card;
    expected.path = card.path.trimmed();
    expected.oldContent.reset(); // a finished card does not carry its contents
    expected.newContent.reset();
    EXPECT_EQ(*read, expected);
}

TEST(AiCursorFileDiffBlockTest, PayloadLimits)
{
    AiFileDiffActivity card;
    card.path = "lib/a.dart";
    card.isStreaming = true;
    // A content of 2048 characters is written in full, while one of 3000 is left out whole and not
    // shortened. The diff text below is treated otherwise: of 20000 characters the first 16384 are
    // kept.
    card.oldContent = QString(2048, u'o');
    card.newContent = QString(3000, u'n');
    for (int i = 1; i <= 70; ++i)
        card.previewLines.append(add(i == 2 ? QStringLiteral("\u0001") : QString::number(i), i));
    card.diffString = QString(20000, u'd');
    const QString payload = Helper::encodePayload(card);
    EXPECT_TRUE(payload.contains("\"oldContent\":\"" + QString(2048, u'o') + "\""));
    EXPECT_FALSE(payload.contains("newContent"));
    EXPECT_TRUE(payload.contains("\"diffString\":\"" + QString(16384, u'd') + "\""));
    EXPECT_FALSE(payload.contains(QString(16385, u'd')));
    EXPECT_EQ(payload.count("\"t\":\"add\""), 64);
    EXPECT_TRUE(payload.contains("{\"t\":\"add\",\"text\":\"65\",\"n\":65}]"));
    EXPECT_FALSE(payload.contains("\\u0001"));
    card.isStreaming = false;
    // Matches both content keys at once: a card that is no longer streaming writes neither.
    EXPECT_FALSE(Helper::encodePayload(card).contains("Content"));

    // 100 added lines give 64 preview lines and 36 remaining.
    QString diff = "--- a/x\n+++ b/x\n@@ -0,0 +1,100 @@\n";
    for (int i = 0; i < 100; ++i)
        diff += "+line\n";
    // Newlines are escaped because JSON allows no raw newline inside a string. The replacement
    // works on a copy, as QString::replace changes the string it is called on.
    const auto read = Helper::activityFromFenceBody("{\"diffString\": " + QString("\"%1\"}").arg(QString(diff).replace("\n", "\\n")),
                                                    {}, {}, false, "lib/x.dart");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->previewLines.size(), 64);
    EXPECT_EQ(read->remainingLineCount, 36);
    EXPECT_EQ(read->hunkCount, 1);
    // The body gives no count, so additions are counted from the 64 preview lines kept and not
    // from all 100.
    EXPECT_EQ(read->additions, 64);
    // A card without a path has nothing to be found by later, so no block is written.
    EXPECT_FALSE(Helper::fileDiffFenceFromActivity(AiFileDiffActivity{}));
}

TEST(AiCursorFileDiffBlockTest, PreviewFromDiffText)
{
    const QString diff = "--- a/f\n+++ b/f\n@@ -3,2 +3,3 @@\n ctx\n-gone\n+came\n\\ No newline at end of file\n"
                         "@@ -20 +21,2 @@\n+x\n\n other";
    const QList<AiDiffLine> lines = Helper::previewFromDiffString(diff);
    // The first hunk starts at 3 and 3, so the context line takes both and the changes get 4.
    // After x at 21 the counters stand at 20 and 22; the empty line moves both on without being
    // listed, which puts other at 21 and 23.
    const QList<AiDiffLine> expected{
        {AiDiffLineType::context, "ctx", 3, 3}, remove("gone", 4), add("came", 4), add("x", 21),
        {AiDiffLineType::context, "other", 21, 23},
    };
    EXPECT_EQ(lines, expected);
    // The diff has three changed lines, gone, came and x; context doesn't count. With 2 shown 1
    // remains, and with 9 shown the result stops at 0.
    EXPECT_EQ(Helper::remainingChangedLinesInDiffString(diff, 2), 1);
    EXPECT_EQ(Helper::remainingChangedLinesInDiffString(diff, 9), 0);
    EXPECT_TRUE(Helper::previewFromDiffString(QStringLiteral("\u0001")).isEmpty());

    // A block without preview lines takes them from the diff text: hunk count 1.
    const auto card = Helper::activityFromFenceBody("{\"diffString\":\"@@ -3,2 +3,3 @@\\n ctx\\n-gone\\n+came\\n"
                                                    "@@ -20 +21,2 @@\\n+x\"}",
                                                    {}, {}, false, "lib/f.dart");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->hunkCount, 1);
    EXPECT_EQ(card->previewLines.size(), 4);
    EXPECT_EQ(std::pair(card->additions, card->deletions), std::pair(2, 1));
    EXPECT_EQ(card->remainingLineCount, 0);
}

TEST(AiCursorFileDiffBlockTest, ReadsContentsFromMapsAndRejectsBadBodies)
{
    const AiFileTextMap current{{"/work/app/lib/a.dart", "one\ntwo\nthree\n"}};
    const AiFileTextMap baselines{{"lib/a.dart", "one\nthree\n"}};
    // An old content of one control character counts as not sent, so both texts come from the
    // maps. The current text is stored under an absolute path and still found by the relative one.
    // Against the baseline only the line two is new, hence 1 added and 0 removed.
    const auto card = Helper::activityFromFenceBody("{\"oldContent\":\"\\u0001\"}", current, baselines, true,
                                                    "lib/a.dart");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->oldContent, "one\nthree\n");
    EXPECT_EQ(card->newContent, "one\ntwo\nthree\n");
    EXPECT_EQ(std::pair(card->additions, card->deletions), std::pair(1, 0));
    EXPECT_EQ(card->previewLines.size(), 1);
    EXPECT_FALSE(card->isNewFile);
    // The body says nothing about streaming, so this comes from the argument.
    EXPECT_TRUE(card->isStreaming);

    // With no old text in the body or the maps the file counts as new, and both of its lines as
    // added, the last one without a newline too.
    const auto created = Helper::activityFromFenceBody("{\"newContent\":\"a\\nb\",\"isStreaming\":true}", {}, {},
                                                       false, "web/Makefile");
    ASSERT_TRUE(created);
    EXPECT_TRUE(created->isNewFile);
    EXPECT_EQ(created->additions, 2);

    // An array is valid JSON but not an object, so it is refused like broken text. An empty object
    // would do as a body, but the path beside it names a folder.
    EXPECT_FALSE(Helper::activityFromFenceBody("[1]", {}, {}, false, "lib/a.dart"));
    EXPECT_FALSE(Helper::activityFromFenceBody("{broken", {}, {}, false, "lib/a.dart"));
    EXPECT_FALSE(Helper::activityFromFenceBody("{}", {}, {}, false, "lib/"));
}

TEST(AiCursorFileDiffBlockTest, UpsertFindsTheSameFileBlock)
{
    AiFileDiffActivity card;
    // The old block is written under the absolute path and looked up by the relative one, so the
    // search has to match paths by their tail.
    card.path = "/work/app/lib/a.dart";
    card.additions = 1;
    const QString old = *Helper::fileDiffFenceFromActivity(card);
    AiFileDiffActivity other = card;
    other.path = "lib/b.dart";
    const QString b = *Helper::fileDiffFenceFromActivity(other);
    card.path = "lib/a.dart";
    card.additions = 2;
    const QString fresh = *Helper::fileDiffFenceFromActivity(card);
    // Has the right path but lacks the marker, so the search must pass over it and leave it in the
    // text.
    const QString legacy = "\n```orvane-file path=\"lib/a.dart\"\n{\"additions\":9}\n```\n";

    const QString text = QString(500, u'x') + b + legacy + old + "\nafter";
    EXPECT_EQ(Helper::upsertSynthesizedFence(text, fresh, "lib/a.dart"),
              QString(500, u'x') + b + legacy + "\n" + fresh.mid(1) + "\nafter");
    // An unterminated block is cut with the rest of the text.
    const QString open = "head" + old.chopped(4);
    EXPECT_EQ(Helper::upsertSynthesizedFence(open, fresh, "lib/a.dart"), "head\n" + fresh.mid(1));
    EXPECT_EQ(Helper::upsertSynthesizedFence("t", fresh, "lib/c.dart"), "t" + fresh);
    // A blank path matches no block, so the new one is appended even though a block of the same
    // file is there.
    EXPECT_EQ(Helper::upsertSynthesizedFence("t" + old, fresh, " "), "t" + old + fresh);

    // A tail matches only from the start of a path segment, so xlib is not lib.
    EXPECT_FALSE(Helper::pathsReferToSameFile("lib/a.dart", "xlib/a.dart"));
    // A bare file name matches the same name in any folder, and a doubled slash counts as one.
    // Case does matter, as the last check shows.
    EXPECT_TRUE(Helper::pathsReferToSameFile("a.dart", "lib//a.dart"));
    EXPECT_TRUE(Helper::pathsReferToSameFile("lib\\a.dart", " lib/a.dart"));
    EXPECT_FALSE(Helper::pathsReferToSameFile("", "a.dart"));
    EXPECT_FALSE(Helper::pathsReferToSameFile("Lib/a.dart", "lib/a.dart"));
}

TEST(AiCursorFileDiffBlockTest, EnsureDiffCounts)
{
    AiFileDiffActivity complete;
    complete.path = "lib/a.dart";
    complete.additions = 1;
    complete.deletions = 1;
    complete.previewLines = {remove("a", 1), add("b", 1)};
    // Counts and preview are both there, so the card comes back as it went in.
    EXPECT_EQ(Helper::ensureDiffCounts(complete), complete);

    // An all-add preview with a usable baseline may be a baseline dump: the
    // diff text's preview wins.
    AiFileDiffActivity dump;
    dump.path = "lib/a.dart";
    dump.additions = 5;
    dump.oldContent = "base\n";
    for (int i = 1; i <= 5; ++i)
        dump.previewLines.append(add("l", i));
    dump.diffString = "@@ -1 +1 @@\n-base\n+l";
    // Makes sure that the card takes the intended route; without it the checks below could fail
    // for another reason.
    ASSERT_TRUE(Helper::looksLikeMissingBaselineDump(dump));
    const AiFileDiffActivity fixed = Helper::ensureDiffCounts(dump);
    EXPECT_EQ(fixed.previewLines.size(), 2);
    // Only the preview and the hunk count are taken from the diff text. The counts the card came
    // with stay at 5 and 0, although the new preview has one added and one removed line.
    EXPECT_EQ(std::pair(fixed.additions, fixed.deletions), std::pair(5, 0));
    EXPECT_EQ(fixed.hunkCount, 1);

    // No counts: from the preview, else from the contents.
    AiFileDiffActivity bare;
    // There is no old text and no removed line, so the card also counts as a new file.
    bare.previewLines = {add("x", 1), add("y", 2)};
    const AiFileDiffActivity counted = Helper::ensureDiffCounts(bare);
    EXPECT_EQ(std::pair(counted.additions, counted.isNewFile), std::pair(2, true));
    AiFileDiffActivity contents;
    contents.oldContent = "a\nb\n";
    contents.newContent = "a\nc\n";
    const AiFileDiffActivity diffed = Helper::ensureDiffCounts(contents);
    EXPECT_EQ(std::pair(diffed.additions, diffed.deletions), std::pair(1, 1));
    EXPECT_EQ(diffed.previewLines.size(), 2);
    // One count is set and one of the two texts is gone, so there is nothing to compute from and
    // the card stays as it is.
    contents.deletions = 3;
    contents.oldContent.reset();
    EXPECT_EQ(Helper::ensureDiffCounts(contents), contents);

    // A final newline ends the last line and doesn't start another, so the two texts below both
    // have two lines.
    EXPECT_EQ(Helper::lineCount(""), 0);
    EXPECT_EQ(Helper::lineCount("a\nb\n"), 2);
    EXPECT_EQ(Helper::lineCount("a\nb"), 2);
}

} // namespace

namespace {

// Random payloads from the pieces where reading the text and reading the JSON
// value could part: every member, repeated members, values of each type in
// each place (nested ones too), integer edges, escapes and surrogates, JSON
// and other white space, then cut or changed at random.
QString randomPayload(std::mt19937& rng)
{
    // Returns a copy of the string, which matters because one call below passes a temporary list
    // that is gone right after.
    const auto pick = [&](const QStringList& list) { return list.at(int(rng() % list.size())); };
    // Listing previewLines three times among 21 keys makes it one pick in seven. The escaped key
    // decodes to additions, so a reader that compares raw text would miss it. The literal with the
    // \x01 is split because the c would otherwise be read as another hex digit.
    const QStringList keys = {"additions",    "deletions",    "isNewFile",  "isStreaming", "remainingLineCount",
                              "hunkCount",    "previewLines", "oldContent", "newContent",  "diffString",
                              "extra",        "t",            "Additions",  "addition\\u0073",
                              "previewLines", "previewLines",
                              // Keys the text reader gives up on, the character that stops it
                              // within the first eight places and past them.
                              "caf\u00e9", "remainingLine\u00e9Count", "ab\x01" "c", "hunkCount\tx", "\u00e9"};
    // The integers lie on both sides of the 32-bit limits. Some entries are not valid JSON on
    // purpose: a leading zero, a lone minus, a cut true, an unknown escape and a raw tab within a
    // string.
    const QStringList scalars = {
        "0", "7", "-1", "-0", "01", "2147483647", "2147483648", "-2147483648", "-2147483649", "999999999999999999",
        "9999999999999999999", "1.5", "1e3", "-", "true", "false", "null", "tru", "\"3\"", "\" 4 \"", "\"x\"", "\"\"",
        "\"a\\\"b\\\\c\\/\\b\\f\\n\\r\\t\"", "\"\\u00e9\\u0000\\u0001\"", "\"\\ud83d\\ude00\"", "\"\\ud800\"",
        "\"\\x\"", "\"\U0001F600\"", "\"\u00e9\"", "\"a\tb\"", "\"[omitted 12 chars]\"", "[]", "{}", "[1,\"a\"]",
        "{\"a\":1}", "\"@@ -1,2 +1,3 @@\\n-a\\n+b\\n+c\\n d\"", "\"@@ -9 +9 @@\\n+x\"",
        // Longer runs, the character that ends the plain part past the first eight.
        "\"  color: dark, elevation: 0,\"", "\"0123456789\tafter a tab\"", "\"0123456789\U0001F600 after\"",
        "\"0123456789\\u0041 after\"", "\"0123456789\x01\""};
    const QStringList lineKeys = {"t", "text", "o", "n", "x", "t"};
    // With escapes too, which the reader decodes away from its plain-string path.
    const QStringList types = {"\"add\"", "\"remove\"", "\"context\"", "\"ADD\"", "1", "null",
                               "\"a\\u0064d\"", "\"remov\\u0065\"", "\"add\\n\""};
    // The empty entry stands twice, so that no space is the likeliest pick. The no-break space is
    // not white space in JSON and makes a body invalid where it lands between tokens.
    const QStringList space = {"", "", " ", "\n", "\r\n\t", "\u00a0"};
    const auto line = [&] {
        QString text = "{" + pick(space);
        // Up to four members, with a comma after all but the last. Keys are drawn anew each time,
        // so the same one can occur twice in an object.
        for (int i = int(rng() % 5); i > 0; --i) {
            const QString key = pick(lineKeys);
            text += "\"" + key + "\"" + pick(space) + ":" + pick(space);
            text += key == "t" ? pick(types) : pick(scalars);
            text += i > 1 ? "," + pick(space) : QString();
        }
        return text + pick(space) + "}";
    };
    QString text = "{";
    for (int i = int(rng() % 9); i > 0; --i) {
        const QString key = pick(keys);
        text += pick(space) + "\"" + key + "\":" + pick(space);
        // One time in five the key gets a plain value where a list belongs.
        if (key == "previewLines" && rng() % 5 != 0) {
            text += "[";
            for (int j = int(rng() % 4); j > 0; --j)
                text += (rng() % 6 == 0 ? pick(scalars) : line()) + (j > 1 ? "," : "");
            text += "]";
        } else {
            text += pick(scalars);
        }
        text += i > 1 ? "," : "";
    }
    text += pick(space) + "}" + pick(space);
    // The draw gives -1, 0, 1 or 2, so half of the bodies stay uncut. The loop also stops on empty
    // text, because the remainder by a size of 0 is undefined.
    for (int edits = int(rng() % 4) - 1; edits > 0 && !text.isEmpty(); --edits) {
        const int at = int(rng() % text.size());
        switch (rng() % 3) {
        case 0:
            text.truncate(at);
            break;
        case 1:
            text.remove(at, 1 + int(rng() % 4));
            break;
        default:
            text.insert(at, pick({"\"", ",", "}", "]", "{", "\\", ":", " "}));
        }
    }
    return text;
}

TEST(AiCursorFileDiffBlockTest, PayloadTextReadsAsTheJsonValue)
{
    const AiFileTextMap current{{"lib/a.dart", "one\ntwo\n"}};
    const AiFileTextMap baselines{{"lib/a.dart", "one\n"}};
    const testsupport::RandomSeed seed;
    std::mt19937 rng(seed.derived(7));
    for (int round = 0; round < 6000; ++round) {
        const QString body = randomPayload(rng);
        // Half of the rounds go without the file maps, so the readers are compared both with and
        // without texts to fall back on.
        const bool streaming = rng() % 2 == 0;
        const bool withFiles = rng() % 2 == 0;
        const auto read = Helper::activityFromFenceBody(QStringView(body), withFiles ? current : AiFileTextMap(),
                                                        withFiles ? baselines : AiFileTextMap(), streaming,
                                                        "lib/a.dart");
        const auto reference = Helper::Testing::activityFromFenceBodyByJson(
            body, withFiles ? current : AiFileTextMap(), withFiles ? baselines : AiFileTextMap(), streaming,
            "lib/a.dart");
        // Both must agree on whether there is a card before the values are compared, since reading
        // an empty optional is undefined.
        ASSERT_EQ(read.has_value(), reference.has_value()) << body.toStdString();
        if (read) {
            ASSERT_TRUE(*read == *reference) << body.toStdString();
        }
    }
}

} // namespace
